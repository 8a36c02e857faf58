// grep's rows of a pattern that covers the whole list, formed from the word list itself: the
// scan hands the list over when it stands for the index (index_freshness.h), and then each line's
// record is the one the build formed from that very line. Each block of lines is read once,
// matched and the rows of its matches formed from it; the index, twice the list's size, is not
// read at all.
//
// Threads: the printer starts up to two workers. A worker takes the next block in list order,
// reads and matches it, publishes its line count, waits until the blocks before it are counted
// (its first entry is then known), forms its rows and marks it formed; print(), on the caller's
// thread, writes the blocks' rows in list order as each is formed. They share the slots' states,
// the next block to take and the lines counted, under the mutex; a slot's buffers belong to the
// worker that took its block until it is marked formed (or failed), then to the caller until
// written. At most `slotCount` blocks are taken ahead of the one being written. Every wait ends
// when the block awaited is counted or formed, when a block fails, or when the printer stops; the
// destructor stops the workers at their next wait and joins them. Without a thread to be had, the
// caller forms each block itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "output.h"
#include "wordlist_access.h"

namespace index_tool {

struct ListPrinted {
    enum class End {
        all,         // every match printed, and the list held exactly the index's entries
        readFailed,  // the list could not be read (`error`); the rows before are printed
        writeFailed, // told by the output
        disagrees,   // the list changed, or its lines are not the index's entries: the rows of
                     // entries 1..through are printed, the rest is for the index to answer
    };
    End end = End::all;
    int64_t matches = 0;     // rows printed
    EntryNumber through = 0; // the entries whose rows, if they match, are printed
    int error = 0;           // with readFailed: errno (ENOMEM: no memory for a block)
};

// What a printer writes for each matching line: its row, its text alone (--words), or nothing
// but the count.
enum class RowForm { rows, words, countOnly };

class ListPrinter {
  public:
    static constexpr int slotCount = 4;
    // The entry count of a list read without an index: its lines are the answer, counted as read.
    static constexpr int64_t listAlone = -1;

    // The list open on `fd`, as it was when found to stand for the index (`identity`), which
    // holds `entryCount` entries, the last one's record `lastRecord`; read in blocks of
    // `blockBytes`. The last block's rows are printed once the list is found to end as the index
    // does: as many lines, the last one the last record's; with `entryCount` listAlone (and no
    // `lastRecord`) there is no index to agree with, and only a change of the list while it is
    // read ends the printing early (disagrees). Blocks of 512 KiB: through a pipe they took less
    // time than blocks of 256 KiB or 1 MiB.
    ListPrinter(int fd, const struct stat& identity, const Pattern& pattern, int64_t entryCount,
                const char* lastRecord, int64_t blockBytes = int64_t(1) << 19,
                RowForm form = RowForm::rows);
    ~ListPrinter();
    ListPrinter(const ListPrinter&) = delete;
    ListPrinter& operator=(const ListPrinter&) = delete;

    // Prints the rows, each block's as soon as it is formed; `progress` (may be empty) is called
    // with the part of the list printed and the rows so far, about ten times a second, while it
    // waits.
    ListPrinted print(Output& out, const std::function<void(double, int64_t)>& progress);

  private:
    struct Slot;
    struct Worker;
    // Takes the next block and forms its rows; false when there is none to take (all taken,
    // stopped, or a block failed). Called by a worker, or by print() without one.
    bool takeAndForm(Worker& worker);
    void formBlock(Worker& worker, Slot& slot);
    // Counts the lines of the blocks read, in order, giving each its first entry. Under mutex_.
    void countBlocks();

    const int fd_;
    const struct stat identity_;
    const Pattern pattern_;
    const int64_t entryCount_;
    const RowForm form_;
    char indexLastRecord_[recordLength] = {};
    const ListBlocks blocks_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_.
    std::unique_ptr<Slot[]> slots_;
    int64_t nextBlock_ = 0; // the next block to take
    int64_t counted_ = 0;   // the blocks before it have their first entries
    int64_t linesCounted_ = 0;
    char lastLineRecord_[recordLength] = {}; // the record of the last line counted
    int64_t written_ = 0;                    // the blocks before it are written
    bool halted_ = false; // a block failed or disagreed: no block after it is taken or counted
    bool stop_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

} // namespace index_tool
