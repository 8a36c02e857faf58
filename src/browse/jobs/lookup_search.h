// A lookup's binary search made on a thread of its own, so that the program's thread goes on
// taking the window's events and Esc while the probes wait for the disk: over the word list's own
// lines while its index is being built, or over the line index. The probes are marked urgent in
// the ReadArbiter, so the builds behind wait while the search reads.
//
// Threads: the constructor starts one worker, which opens its own descriptor of the file, runs
// the search and writes its result under the shared state's mutex; the program's thread only
// asks whether it is done and reads the result. The destructor joins a worker that is done and
// hands one still searching (a probe cannot be cut short) to finishInBackground, which the
// program's end waits for a bounded time: the program's thread never waits on a probe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "wordlist/indexing/read_arbiter.h"

class LookupSearch {
  public:
    struct Result {
        int64_t found = 0;       // the line's start over the list, else the entry's number
        bool overlong = false;   // over the list: a line of megabytes lay in the search's way
        bool unreadable = false; // the file could not be opened
    };

    // Over the list at `listPath` (listJumpSearch), or with `entryCount` > 0 over the index at
    // `indexPath` (jumpSearchSilent). Throws std::system_error when no thread can be had.
    static LookupSearch overList(std::string listPath, std::string text,
                                 std::shared_ptr<ReadArbiter> turns);
    static LookupSearch overIndex(std::string indexPath, int64_t entryCount, std::string text,
                                  std::shared_ptr<ReadArbiter> turns);
    ~LookupSearch();
    LookupSearch(LookupSearch&&) = default;
    LookupSearch(const LookupSearch&) = delete;
    LookupSearch& operator=(const LookupSearch&) = delete;

    // Waits until the search is done or the time is up; true when done.
    bool waitFor(std::chrono::microseconds time) const;
    // The result, once done.
    Result result() const;

  private:
    struct Shared;
    LookupSearch() = default;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};
