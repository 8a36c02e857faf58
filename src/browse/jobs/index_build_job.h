// A line index build running on a worker thread of its own, with what the viewer shows of it:
// how far it is, which entry starts at which byte of what it has done, and its result. The
// browser reads the list itself meanwhile; a lookup that leaves keeps the job in an
// IndexBuildSlot, so the next lookup finds it running.
//
// Threads: the thread that made the job calls every member; the worker looks at the list's first
// lines, runs the room check and the build, writes the progress figures in atomics and the entry
// marks under their own mutex, and the layout warnings and its result under the job's mutex.
// Nothing escapes the worker (a failure is its result). Cancelling removes the temporary file's
// name at once, on the calling thread (removeOwnPartialNames), before any wait on the worker.
// Destroying the job cancels the build and joins the worker once it has ended, so every way out of
// the program (which unwinds the slot's owner) has given the file's blocks back first; a worker
// still blocked `endWait` after the cancel, and one finishInBackground hands over, go to
// background_removal.h instead, which the program's end (for a bounded time) and the next build
// wait for. The program's thread never waits on the worker for longer than that. The worker asks
// the job's ReadArbiter (shared with the browser, which marks its own reads there) before each
// block it reads or writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wordlist/indexing/entry_offsets.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/indexing/read_arbiter.h"
#include "wordlist/list/key_order.h"
#include "wordlist/list/line_layout.h"

class IndexBuildJob {
  public:
    static constexpr std::chrono::microseconds endWait{150'000};

    // Starts building indexPath from wordlistPath: first a look at the list's first lines, then
    // the room check (which may remove an index that is not the list's), then buildLineIndex.
    // Throws std::system_error when no thread can be had. The build's reads and writes wait
    // behind the urgent reads marked in `turns`, when given.
    IndexBuildJob(std::string wordlistPath, std::string indexPath,
                  std::shared_ptr<ReadArbiter> turns = {});
    ~IndexBuildJob();
    IndexBuildJob(const IndexBuildJob&) = delete;
    IndexBuildJob& operator=(const IndexBuildJob&) = delete;

    const std::string& wordlistPath() const { return wordlistPath_; }
    const std::string& indexPath() const { return indexPath_; }

    bool done() const;
    // Waits until the build is done or the time is up; true when it is done.
    bool waitFor(std::chrono::microseconds time) const;
    // The build's result, once done.
    IndexBuildResult result() const;

    int64_t bytesDone() const;
    int64_t bytesTotal() const; // the list's size, from the start on
    bool removedOtherIndex() const;
    // The warnings tarvolique-index build gives when the list's first lines are not in the layout
    // (line_layout.h), without the list's name; none until they have been looked at. The build
    // goes on either way.
    std::vector<std::string> layoutWarnings() const;
    const EntryOffsets& entryOffsets() const;

    void cancel();
    bool cancelling() const;
    // Leaves a cancelled worker to end on its own in the background; the job is then empty.
    void finishInBackground();

  private:
    struct Shared;
    std::string wordlistPath_, indexPath_;
    std::shared_ptr<Shared> shared_; // also the worker's, which may outlive the job
    std::thread worker_;
};

// What the viewer found wrong with its word list, as the list was when found: its first lines
// held to the layout, and the first line out of key order that a build met. Kept for the later
// lookups of the same list, until the list changes.
struct ListFindings {
    // The list it was found in: device, inode, size and modification time.
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool looked = false; // `layout` holds the first lines' look
    FirstLinesLayout layout;
    KeyOrderBreak outOfOrder; // found by a build of this list
};

// What the home screen keeps of the index between lookups: the build a lookup left running
// (empty when no build runs), and what was found of the list. `reads` orders the reads of the
// builds started for the slot behind the browser's.
struct IndexBuildSlot {
    std::unique_ptr<IndexBuildJob> job;
    ListFindings findings;
    std::shared_ptr<ReadArbiter> reads;
};
