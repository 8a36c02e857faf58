// Writes the index build's output blocks on a thread of its own, so the next block of records
// is cut while the previous one goes to the file: the build then takes about as long as its
// writes alone.
//
// Threads: the building thread calls every member; the writer thread only writes the block
// handed over and reports under the mutex. Nothing escapes the writer thread: a failure of any
// kind ends its writing and is kept as the errno of the failed write (EIO when there is none).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class ReadArbiter;

class BlockWriter {
  public:
    // Writes to fd from offset 0 on. Two blocks of `capacity` bytes (plus `slack` spare bytes each)
    // take turns. Throws std::bad_alloc or std::system_error when the blocks or the thread
    // cannot be had; nothing is written then. `turns`, when given, is asked before each block's
    // write.
    BlockWriter(int fd, size_t capacity, size_t slack, ReadArbiter* turns = nullptr);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // The block being filled.
    char* block() { return blocks_[filling_].get(); }
    // Hands the first `used` bytes of the block over to be written and switches to the other
    // block. False once any write has failed: nothing more will be written.
    bool submit(size_t used);
    // Waits until everything handed over is written; false when a write failed.
    bool finish();
    // The errno of the failed write, read on the thread that wrote (0 while none failed).
    int error();

  private:
    void run();
    void paceWrites();
    void abandon() noexcept;

    int fd_;
    ReadArbiter* turns_;
    int64_t written_ = 0; // bytes written so far: where the next block goes
    int64_t sent_ = 0;    // bytes sent on to the disk (write-behind)
    int64_t settled_ = 0; // bytes known to be on the disk
    std::unique_ptr<char[]> blocks_[2];
    int filling_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int pendingBlock_ = -1; // the block waiting for or under its write, -1 when none
    size_t pendingSize_ = 0;
    bool failed_ = false;
    int error_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
