// The block reader's thread and the caller's hand-over of full blocks.
#include "wordlist/indexing/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "fileio/posix_file.h"

// The members are set in the order the class declares them, since each builds on earlier ones:
// records_ is what remains after from_, and blocks_ rounds up. With 10 records, from 3 and 4 a
// block, records_ is 7 and blocks_ is 2.
BlockReader::BlockReader(int fd, int64_t recordBytes, int64_t records, int64_t blockRecords,
                         int64_t from)
    : fd_(fd), recordBytes_(recordBytes), from_(std::clamp<int64_t>(from, 0, records)),
      records_(records - from_), blockRecords_(std::max<int64_t>(1, blockRecords)),
      blocks_((records_ + blockRecords_ - 1) / blockRecords_) {
    const int64_t perBlock = std::min(blockRecords_, std::max<int64_t>(1, records_));
    // At least one buffer even for no records, as the block number is taken modulo their count.
    buffers_.assign(size_t(std::min(buffers, std::max<int64_t>(1, blocks_))),
                    std::vector<char>(size_t(perBlock * recordBytes)));
    try {
        // Started last: the thread uses the buffers and counters at once.
        thread_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
        // next() reads each block itself.
    }
}

BlockReader::~BlockReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the reading thread cannot miss it between testing its condition
        // and going to sleep.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool BlockReader::readBlock(int64_t block) {
    const int64_t first = block * blockRecords_;
    const int64_t bytes = std::min(blockRecords_, records_ - first) * recordBytes_;
    // Buffers are reused in turn: with 4 of them, block 5 goes where block 1 was.
    std::vector<char>& buffer = buffers_[size_t(block) % buffers_.size()];
    errno = 0;
    if (readFully(fd_, buffer.data(), size_t(bytes), (from_ + first) * recordBytes_) == bytes)
        return true;
    const int why = errno != 0 ? errno : EIO; // a file cut short since it was measured
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = why;
    return false;
}

void BlockReader::readAhead() {
    try {
        for (int64_t block = 0; block < blocks_; ++block) {
            {
                // A buffer is free once the caller has given back the block that was in it.
                std::unique_lock<std::mutex> lock(mutex_);
                // With 4 buffers and 2 blocks given back, blocks up to 5 may be read.
                changed_.wait(
                    lock, [&] { return stop_ || block < released_ + int64_t(buffers_.size()); });
                if (stop_) return;
            }
            // Read without the lock, so the caller can take finished blocks meanwhile.
            const bool read = readBlock(block);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (read) ++filled_;
            }
            changed_.notify_all();
            if (!read) return;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_ == 0) error_ = EIO;
        changed_.notify_all();
    }
}

bool BlockReader::next(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = taken_; // the block before is given back: its buffer may be read into
    if (taken_ == blocks_) return false;
    if (!thread_.joinable()) {
        // readBlock locks the mutex itself when it fails, so it must not be held here.
        lock.unlock();
        if (!readBlock(taken_)) return false;
        lock.lock();
        ++filled_;
    } else {
        changed_.notify_all();
        // Blocks filled before a failed read are still handed out; the failure shows only once
        // they are used up.
        changed_.wait(lock, [&] { return filled_ > taken_ || error_ != 0; });
        if (filled_ == taken_) return false; // the read of this block failed
    }
    // The last block may be short: 7 records in blocks of 4 give 4, then 3.
    block.count = std::min(blockRecords_, records_ - taken_ * blockRecords_);
    block.first = from_ + taken_ * blockRecords_;
    block.data = buffers_[size_t(taken_) % buffers_.size()].data();
    ++taken_;
    return true;
}

int BlockReader::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}
