/*
 * Writes blocks to a file on a second thread, so that one buffer can be filled while the other is
 * written. submit hands over the filled one once the block before it is done; finish waits
 * likewise, then stops and joins the thread. A failed write shows at a later submit or at finish.
 */
#include "wordlist/block_writer.h"

#include "fileio/posix_file.h"

// The writer thread alone writes the index while the building thread reads the word list.

BlockWriter::BlockWriter(int fd, size_t capacity, size_t slack) : fd_(fd) {
    blocks_[0] = std::make_unique_for_overwrite<char[]>(capacity + slack);
    blocks_[1] = std::make_unique_for_overwrite<char[]>(capacity + slack);
    thread_ = std::thread([this] { run(); });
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

bool BlockWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pendingBlock_ < 0; });
        stopping_ = true;
        changed_.notify_all();
    }
    // The destructor calls finish again, so the thread may be joined already.
    if (thread_.joinable()) thread_.join();
    return !failed_;
}

void BlockWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pendingBlock_ >= 0 || stopping_; });
        if (pendingBlock_ < 0) return; // stopping with nothing left to write
        const char* bytes = blocks_[pendingBlock_].get();
        const size_t size = pendingSize_;
        // pendingBlock_ stays set during the write, which keeps submit from giving this buffer
        // back to be filled.
        lock.unlock();
        const bool written = writeFully(fd_, bytes, size, written_);
        written_ += int64_t(size);
        lock.lock();
        if (!written) failed_ = true;
        pendingBlock_ = -1;
        changed_.notify_all();
    }
}
