// The order of the program's reads: urgent ones counted, workers held while one lasts.
#include "wordlist/indexing/read_arbiter.h"

namespace {

// How often a waiting worker looks at its cancel request.
constexpr std::chrono::milliseconds cancelLook{10};

} // namespace

void ReadArbiter::beginUrgent() {
    std::lock_guard lock(mutex_);
    ++urgent_;
}

void ReadArbiter::endUrgent() {
    std::lock_guard lock(mutex_);
    if (urgent_ > 0) --urgent_;
    lastEnd_ = Clock::now();
    changed_.notify_all();
}

void ReadArbiter::awaitTurn(const std::atomic<bool>* cancel) {
    // One lock a burst of a megabyte or so: nothing beside the reads themselves.
    std::unique_lock lock(mutex_);
    if (urgent_ == 0 && Clock::now() >= lastEnd_ + settle) return;
    ++waiting_;
    ++waits_;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        if (urgent_ > 0) {
            changed_.wait_for(lock, cancelLook);
            continue;
        }
        const Clock::time_point free = lastEnd_ + settle;
        if (Clock::now() >= free) break;
        changed_.wait_until(lock, std::min(free, Clock::now() + cancelLook));
    }
    --waiting_;
}

int ReadArbiter::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

int64_t ReadArbiter::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}
