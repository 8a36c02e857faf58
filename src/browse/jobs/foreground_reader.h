// The browser's reads that would wait for the disk, made on a thread of their own: a pass of the
// browser reads only what is already in memory and hands the blocks it missed over here; this
// thread reads them in, marked urgent in the ReadArbiter so that the builds behind wait, and a
// later pass finds them in memory. So no pass waits on the disk: keys are taken and the screen
// drawn with what has come while the rest is on its way.
//
// Threads: the program's thread calls every member; one worker takes the wanted blocks under the
// shared state's mutex and reads each through a duplicate of its descriptor made when it was
// asked for (the browser may close its own at any time). A block is marked urgent from the moment
// it is wanted until it has been read or dropped. The destructor drops what is still wanted and
// joins an idle worker, which ends at once; one in a read (which may take long on a busy disk) is
// handed to finishInBackground instead, which ends it after that read: never waited for here.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "wordlist/indexing/read_arbiter.h"

class ForegroundReader {
  public:
    // Throws std::system_error when no thread can be had.
    explicit ForegroundReader(std::shared_ptr<ReadArbiter> turns);
    ~ForegroundReader();
    ForegroundReader(const ForegroundReader&) = delete;
    ForegroundReader& operator=(const ForegroundReader&) = delete;

    // Asks for bytes [offset, offset + length) of `fd` to be read into memory; a block already
    // asked for and not read yet is not asked for again.
    void want(int fd, int64_t offset, int64_t length);
    // Blocks asked for and not read yet.
    int pending() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_; // also the worker's, which may outlive the reader
    std::thread worker_;
};
