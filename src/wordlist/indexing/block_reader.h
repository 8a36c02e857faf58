// Reading a file's fixed-size records in order, in blocks, on a thread of its own a few blocks
// ahead of the caller: the copy out of the page cache is done on the other core while the
// caller works through the block before.
//
// Threads: the reading thread fills the free buffers in order and hands each one over under
// the mutex; it ends after the last block, at a failed read, or when the BlockReader is
// destroyed (which tells it to stop and joins it). Nothing escapes it. The caller holds one
// block at a time, from `next` until its next call; without a thread to be had, `next` reads
// the block itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class BlockReader {
  public:
    struct Block {
        const char* data = nullptr;
        int64_t first = 0; // record number of the first record in it
        int64_t count = 0; // records in it
    };

    // Records [from, records) of recordBytes each, blockRecords a block.
    BlockReader(int fd, int64_t recordBytes, int64_t records, int64_t blockRecords,
                int64_t from = 0);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next block, giving back the one before; false after the last one or when a read
    // failed (then `error` is set).
    bool next(Block& block);
    // The errno of the failed read, 0 while none failed.
    int error() const;

  private:
    static constexpr int64_t buffers = 4;
    bool readBlock(int64_t block); // into its buffer; false with error_ set when it fails
    void readAhead();

    const int fd_;
    const int64_t recordBytes_, from_, records_, blockRecords_, blocks_;
    std::vector<std::vector<char>> buffers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int64_t filled_ = 0;   // blocks read so far
    int64_t taken_ = 0;    // blocks handed to the caller
    int64_t released_ = 0; // blocks the caller has given back
    bool stop_ = false;
    int error_ = 0;
    std::thread thread_;
};
