// Thread contract: each release runs on its own thread, touching only the descriptor it was
// given. The list of those threads is the process's own (any exit path must be able to wait for
// them without being handed anything), guarded by one mutex; finishBackgroundRemovals joins
// them outside the lock, so a release started meanwhile is waited for too.
#include "wordlist/background_removal.h"

#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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
    void start(int fd) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(release, fd);
    }
    void finish() {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard lock(mutex_);
                running.swap(threads_);
            }
            if (running.empty()) return;
            for (std::thread& t : running)
                t.join();
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

Removals& removals() {
    static Removals r;
    return r;
}

} // namespace

void releaseInBackground(int fd) {
    if (fd < 0) return;
    try {
        removals().start(fd);
    } catch (...) {
        release(fd); // no thread to be had: the caller waits instead
    }
}

void finishBackgroundRemovals() {
    removals().finish();
}
