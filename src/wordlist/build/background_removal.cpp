// Thread contract: each release runs on its own thread, touching only the descriptor it was
// given; a handed-over thread runs whatever it was running. The list of those threads is the
// process's own (any exit path must be able to wait for them without being handed anything),
// guarded by one mutex, with each entry's end noted under it. finishBackgroundRemovals joins them
// outside the lock, so a release started meanwhile is waited for too; waitForEarlierBackgroundWork
// only waits for the ends of entries older than the call (never its own caller's, never a newer
// one), so two waiting threads never wait for each other.
#include "wordlist/build/background_removal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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

    // A release of its own thread; false when no thread can be had.
    bool start(int fd) {
        std::lock_guard lock(mutex_);
        const uint64_t number = next_;
        Entry entry;
        entry.number = number;
        try {
            entry.thread = std::thread([this, fd, number] {
                release(fd);
                ended(number);
            });
        } catch (const std::system_error&) {
            return false;
        }
        ++next_;
        entries_.push_back(std::move(entry));
        return true;
    }

    // A thread that is already running: its end is noticed when it is joined, or as soon as
    // it has ended when somebody looks.
    void adopt(std::thread thread) {
        std::lock_guard lock(mutex_);
        Entry entry;
        entry.number = next_++;
        entry.thread = std::move(thread);
        entry.watched = false;
        entries_.push_back(std::move(entry));
    }

    void waitForEarlier() {
        std::vector<std::thread> done;
        uint64_t before;
        {
            std::lock_guard lock(mutex_);
            before = next_;
            // Adopted threads say nothing when they end: they are joined here, outside the lock,
            // unless they are this very thread.
            for (Entry& e : entries_)
                if (!e.watched && e.number < before && e.thread.joinable() &&
                    e.thread.get_id() != std::this_thread::get_id())
                    done.push_back(std::move(e.thread));
            std::erase_if(entries_, [](const Entry& e) { return !e.thread.joinable(); });
        }
        for (std::thread& t : done)
            t.join();
        done.clear();
        {
            std::unique_lock lock(mutex_);
            endedOne_.wait(lock, [&] {
                return std::none_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
                    return e.watched && !e.ended && e.number < before;
                });
            });
            // Ended releases are joined too (at once), so that none is left unjoined.
            for (Entry& e : entries_)
                if (e.watched && e.number < before && e.thread.joinable())
                    done.push_back(std::move(e.thread));
            std::erase_if(entries_, [](const Entry& e) { return !e.thread.joinable(); });
        }
        for (std::thread& t : done)
            t.join();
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
        bool watched = true; // says when it has ended
        bool ended = false;
    };

    void ended(uint64_t number) {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.number == number) e.ended = true;
        endedOne_.notify_all();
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
        if (removals().start(fd)) return;
    } catch (...) {
    }
    release(fd); // no thread to be had: the caller waits instead
}

void finishInBackground(std::thread thread) {
    if (!thread.joinable()) return;
    try {
        removals().adopt(std::move(thread));
    } catch (...) { // no memory for its entry: wait for it here
        if (thread.joinable()) thread.join();
    }
}

void waitForEarlierBackgroundWork() {
    removals().waitForEarlier();
}

void finishBackgroundRemovals() {
    removals().finish();
}
