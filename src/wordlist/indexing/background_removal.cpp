// Thread contract: each release runs on its own thread, touching only the descriptor it was
// given; a handed-over thread runs whatever it was running, and a thread of the list joins it.
// The list of those threads is the process's own (any exit path must be able to wait for them
// without being handed anything), guarded by one mutex, with each entry's end noted under it.
// finishBackgroundRemovals joins them outside the lock, so a release started meanwhile is waited
// for too; finishBackgroundRemovalsWithin waits for the ends on the condition variable with a
// deadline and joins only entries that have ended; waitForEarlierBackgroundWork only waits for the
// ends of entries older than the call (never its own caller's, never a newer one), so two waiting
// threads never wait for each other.
#include "wordlist/indexing/background_removal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Each step frees this much: no single call holds the file system for long.
constexpr off_t stepBytes = off_t(1) << 30;

void release(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0)
        for (off_t size = st.st_size; size > 0;) {
            size = size > stepBytes ? size - stepBytes : 0;
            if (::ftruncate(fd, size) != 0) break; // closing frees the rest
        }
    ::close(fd);
}

class Removals {
  public:
    ~Removals() { finish(); }

    // A job on a thread of its own; false when no thread can be had. `handed`: the thread the
    // job joins, when it is one handed over.
    bool start(std::function<void()> job, std::thread::id handed = {}) {
        std::lock_guard lock(mutex_);
        const uint64_t number = next_;
        Entry entry;
        entry.number = number;
        entry.handed = handed;
        try {
            entry.thread = std::thread([this, job = std::move(job), number] {
                job();
                ended(number);
            });
        } catch (const std::system_error&) {
            return false;
        }
        ++next_;
        entries_.push_back(std::move(entry));
        return true;
    }

    void waitForEarlier() {
        std::vector<std::thread> done;
        {
            std::unique_lock lock(mutex_);
            const uint64_t before = next_;
            endedOne_.wait(lock, [&] {
                return std::none_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
                    // Never the caller's own end: a handed-over build waits here as it starts.
                    return !e.ended && e.number < before && e.handed != std::this_thread::get_id();
                });
            });
            takeEnded(done);
        }
        for (std::thread& t : done)
            t.join();
    }

    // Waits for every entry to end, those started meanwhile included, until the deadline; true
    // when all have ended.
    bool finishBy(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            std::vector<std::thread> done;
            {
                std::unique_lock lock(mutex_);
                const bool allEnded = endedOne_.wait_until(lock, deadline, [&] {
                    return std::all_of(entries_.begin(), entries_.end(),
                                       [](const Entry& e) { return e.ended; });
                });
                if (!allEnded) return false;
                if (entries_.empty()) return true;
                takeEnded(done);
            }
            for (std::thread& t : done)
                t.join(); // ended: at once
        }
    }

    void finish() {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard lock(mutex_);
                for (Entry& e : entries_)
                    if (e.thread.joinable()) running.push_back(std::move(e.thread));
                entries_.clear();
            }
            if (running.empty()) return;
            for (std::thread& t : running)
                t.join();
        }
    }

  private:
    struct Entry {
        uint64_t number = 0; // in the order handed over
        std::thread thread;
        std::thread::id handed; // the handed-over thread this entry joins; none for a release
        bool ended = false;
    };

    void ended(uint64_t number) {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.number == number) e.ended = true;
        endedOne_.notify_all();
    }

    // Moves the threads of the entries that have ended out, to be joined outside the lock.
    void takeEnded(std::vector<std::thread>& done) {
        for (Entry& e : entries_)
            if (e.ended && e.thread.joinable()) done.push_back(std::move(e.thread));
        std::erase_if(entries_, [](const Entry& e) { return !e.thread.joinable(); });
    }

    std::mutex mutex_;
    std::condition_variable endedOne_;
    std::vector<Entry> entries_;
    uint64_t next_ = 0;
};

Removals& removals() {
    static Removals r;
    return r;
}

} // namespace

void releaseInBackground(int fd) {
    if (fd < 0) return;
    try {
        if (removals().start([fd] { release(fd); })) return;
    } catch (...) {
    }
    release(fd); // no thread to be had: the caller waits instead
}

void finishInBackground(std::thread thread) {
    if (!thread.joinable()) return;
    // Joined on a thread of the list, which says when it has ended like every other entry.
    const std::thread::id id = thread.get_id();
    const auto held = std::make_shared<std::thread>(std::move(thread));
    try {
        if (removals().start([held] { held->join(); }, id)) return;
    } catch (...) {
    }
    if (held->joinable()) held->join(); // no thread or memory to be had: wait for it here
}

void waitForEarlierBackgroundWork() {
    removals().waitForEarlier();
}

void finishBackgroundRemovals() {
    removals().finish();
}

bool finishBackgroundRemovalsWithin(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, seconds)));
    return removals().finishBy(deadline);
}
