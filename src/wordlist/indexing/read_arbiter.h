// Who reads first: the reads the user waits for (a page, a key, a lookup of the viewer) go before
// those of work nobody waits for (an index being built behind the browser). The disk's priority
// classes say the same to the kernel, but some schedulers and a cgroup's throttle ignore them, so
// the program keeps the order itself: a worker asks for its turn before each burst of reads or
// writes, and while a read someone waits for is under way, or has just ended (the next one of the
// same lookup usually follows at once), it waits.
//
// Threads: any thread may mark urgent reads, any number at once (they are counted); any worker
// may ask for its turn. All state is under one mutex. A worker waits only while an urgent
// read lasts (plus `settle`), and looks at its cancel request every few milliseconds meanwhile;
// the thread that marked a read never waits on a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ReadArbiter {
  public:
    // How long workers still wait after the last urgent read ended.
    static constexpr std::chrono::milliseconds settle{40};

    // Marks an urgent read for as long as it lives; does nothing without an arbiter.
    class Urgent {
      public:
        explicit Urgent(ReadArbiter* arbiter) : arbiter_(arbiter) {
            if (arbiter_) arbiter_->beginUrgent();
        }
        ~Urgent() {
            if (arbiter_) arbiter_->endUrgent();
        }
        Urgent(const Urgent&) = delete;
        Urgent& operator=(const Urgent&) = delete;

      private:
        ReadArbiter* arbiter_;
    };

    void beginUrgent();
    void endUrgent();

    // A worker's turn: returns at once when no urgent read is under way or ended within
    // `settle`; otherwise once that holds, or once `cancel` (when given) is set.
    void awaitTurn(const std::atomic<bool>* cancel = nullptr);

    // Workers waiting for their turn now, and the waits there have been: what tests and
    // measurements see of the order kept.
    int waiting() const;
    int64_t waits() const;

  private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int urgent_ = 0;
    Clock::time_point lastEnd_{};
    int waiting_ = 0;
    int64_t waits_ = 0;
};
