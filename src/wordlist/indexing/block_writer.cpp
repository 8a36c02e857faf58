// The block writer's thread: writes blocks in order and sends them on to the disk behind itself.
#include "wordlist/indexing/block_writer.h"

#include <cerrno>
#include <fcntl.h>

#include "fileio/posix_file.h"
#include "wordlist/indexing/read_arbiter.h"

namespace {

// Write-behind: the written bytes are sent to the disk a window at a time, and 256 MiB later
// the writer waits for them (a shallower queue kept the disk from its full pace, and left the
// viewer's build behind the tool's). A build of many gigabytes then goes at the disk's own pace
// from its start instead of filling memory with dirty pages first (and stalling on them later),
// so its progress and time left are true, and a stop never waits on a backlog of gigabytes. The
// written pages stay in the page cache, clean: what reads the index next finds them there.
constexpr int64_t paceWindow = int64_t(8) << 20;
constexpr int64_t windowsInFlight = 32;

} // namespace

// The writer thread alone writes the index while the building thread reads the word list.

BlockWriter::BlockWriter(int fd, size_t capacity, size_t slack, ReadArbiter* turns)
    : fd_(fd), turns_(turns) {
    blocks_[0] = std::make_unique_for_overwrite<char[]>(capacity + slack);
    blocks_[1] = std::make_unique_for_overwrite<char[]>(capacity + slack);
    thread_ = std::thread([this] {
        try {
            run();
        } catch (...) {
            abandon();
        }
    });
}

BlockWriter::~BlockWriter() {
    finish();
}

bool BlockWriter::submit(size_t used) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pendingBlock_ < 0; });
    if (failed_) return false;
    if (used == 0) return true;
    pendingBlock_ = filling_;
    pendingSize_ = used;
    filling_ ^= 1;
    changed_.notify_all();
    return true;
}

int BlockWriter::error() {
    std::lock_guard lock(mutex_);
    return failed_ ? error_ : 0;
}

bool BlockWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pendingBlock_ < 0; });
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return !failed_;
}

// Only the mutex could throw in run(); the building thread must then not wait for ever.
void BlockWriter::abandon() noexcept {
    try {
        std::lock_guard lock(mutex_);
        failed_ = true;
        if (error_ == 0) error_ = EIO;
        pendingBlock_ = -1;
        changed_.notify_all();
    } catch (...) {
    }
}

void BlockWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pendingBlock_ >= 0 || stopping_; });
        if (pendingBlock_ < 0) return; // stopping with nothing left to write
        const char* bytes = blocks_[pendingBlock_].get();
        const size_t size = pendingSize_;
        lock.unlock();
        if (turns_) turns_->awaitTurn();
        // errno is this thread's own: it is taken here, where the write failed.
        const bool written = writeFully(fd_, bytes, size, written_);
        const int error = written ? 0 : (errno != 0 ? errno : EIO);
        written_ += int64_t(size);
        if (written) paceWrites();
        lock.lock();
        if (!written && !failed_) {
            failed_ = true;
            error_ = error;
        }
        pendingBlock_ = -1;
        changed_.notify_all();
    }
}

void BlockWriter::paceWrites() {
    while (written_ - sent_ >= paceWindow) {
        // Failures here are only lost advice (a file system without the call): a write error
        // still shows when the file is closed.
        ::sync_file_range(fd_, sent_, paceWindow, SYNC_FILE_RANGE_WRITE);
        sent_ += paceWindow;
        if (sent_ - settled_ > windowsInFlight * paceWindow) {
            ::sync_file_range(fd_, settled_, paceWindow,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
            settled_ += paceWindow;
        }
    }
}
