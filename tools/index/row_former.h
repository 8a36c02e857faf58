// grep's rows formed on a thread of their own while the caller writes out those formed before:
// the stretches of entries the scan publishes are queued in batches, in list order; the thread
// reads each batch's records from the index, keeps those the block matcher finds matching and
// writes their rows into the batch; the caller takes the batches back in the same order.
//
// Threads: the constructor starts one thread (none when the system has none to give: take()
// then forms the batch on the caller's thread). It shares with the caller only the queue of
// batches, under the mutex; a batch, its records and its rows belong to the thread from when it
// takes the batch until it marks it formed, then to the caller. take() waits for one batch: at
// most `batchEntries` records read in windows and their rows. The destructor stops the thread
// before its next batch and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wordlist_access.h"

namespace index_tool {

// A stretch of entries the scan has published: exactly a run of matches (`exact`), or the
// bounds of many short runs, which are found again in the records read for their rows.
struct Span {
    EntryRun entries;
    bool exact;
};

struct RowBatch {
    std::vector<Span> spans;
    // The rows formed: `size` bytes of a buffer of `room` (not cleared: only what is written is
    // touched).
    std::unique_ptr<char[]> rows;
    size_t size = 0, room = 0;
    bool readFailed = false;
    int readError = 0; // errno of the failed read (ENOMEM: no memory for the rows)
};

class RowFormer {
  public:
    // A batch's spans lie within this many entries from its first; a longer span is cut.
    static constexpr int64_t batchEntries = 16384;

    RowFormer(int indexFd, const Pattern& pattern, bool wordsOnly = false);
    ~RowFormer();
    RowFormer(const RowFormer&) = delete;
    RowFormer& operator=(const RowFormer&) = delete;

    // Queues a batch of spans, in list order after those queued before.
    void queue(std::vector<Span> spans);
    size_t queued() const;
    // The oldest batch queued, once its rows are formed; queued() must not be 0.
    std::unique_ptr<RowBatch> take();
    // Hands a taken batch back, its buffers to be used again.
    void reuse(std::unique_ptr<RowBatch> batch);

  private:
    // What the forming thread (or the caller without one) keeps between batches.
    struct Forming;
    void run();
    void form(RowBatch& batch);

    const std::unique_ptr<Forming> forming_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_: the batches queued and not yet taken, oldest first; how many of them the
    // thread has formed (always the oldest ones); batches to be used again; stop.
    std::deque<std::unique_ptr<RowBatch>> queue_;
    size_t formed_ = 0;
    std::vector<std::unique_ptr<RowBatch>> spare_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace index_tool
