// Word list lines put in the viewer's key order, each (corpus code, word) once, however many
// there are: the lines are gathered in blocks of bounded memory, each full block is sorted on a
// worker and, once memory runs short, written as a sorted run into a scratch folder; at the end
// the runs and the blocks still in memory are merged into the list.
//
// Threads: one thread, the owner, makes the sorter and calls its members. The sorter's workers
// (ListSorterOptions::threads of them) only sort the blocks and write the runs the owner hands
// them, taking and handing back work under the sorter's mutex; a failure on a worker is kept
// there and ends the sort at the owner's next call. The workers start with every signal blocked,
// so a signal that stops the sort reaches the owner (and interrupts its reads). finish and the
// destructor wait for them, each at most one block's sort or write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fileio/posix_file.h"

inline constexpr int64_t defaultSortMemory = int64_t(1) << 30;
inline constexpr int64_t leastSortMemory = int64_t(64) << 10;

struct ListSorterOptions {
    // Bytes the blocks and the merge's buffers take together, at least leastSortMemory.
    int64_t memoryBytes = defaultSortMemory;
    // The folder made for the runs (mode 0700) when the lines do not fit in memory; each run is a
    // file created there (O_EXCL, O_NOFOLLOW, mode 0600) and unlinked at once, so nothing of it
    // outlives the process, however that ends. The folder goes when the sorter does.
    std::string scratchFolder;
    int threads = 2;
    // Looked at now and then; once set, add and finish give up (cancelled()).
    const std::atomic<bool>* cancel = nullptr;
};

// Called now and then with the bytes merged so far and the bytes to merge.
using SortProgress = std::function<void(int64_t done, int64_t total)>;

// The order the sorter puts lines in, for any two lines in the layout: the key (the word
// without trailing spaces, A-Z lower-cased), then the corpus code, then the word as written,
// then the whole line. 0 means the same (code, word): one of the two is dropped.
int compareListLines(std::string_view a, std::string_view b);

class ListSorter {
  public:
    explicit ListSorter(ListSorterOptions options);
    ~ListSorter();
    ListSorter(const ListSorter&) = delete;
    ListSorter& operator=(const ListSorter&) = delete;

    // Takes one line in the layout (a corpus code, the word from byte 15, at most 45 bytes, no
    // NUL). False once the sort has failed or was cancelled.
    bool add(std::string_view line);
    // Writes every line taken, each (code, word) once, in order, each ended by LF, to `fd` from
    // offset 0. False on failure (error()) or cancellation.
    bool finish(int fd, const SortProgress& progress = {});

    int64_t linesAdded() const { return added_; }
    int64_t linesWritten() const { return written_; }
    int runsWritten() const { return runsMade_; }
    bool cancelled() const { return cancelled_; }
    // Why it failed: what was being done and the system's reason.
    const std::string& error() const { return error_; }

    struct Block;
    struct Run;

  private:
    enum class Task { sort, write };
    struct Job {
        Task task;
        Block* block;
        size_t span;
    };

    bool rotate();
    Block* freeBlock();
    void submit(Job job);
    void work();
    void runJob(const Job& job);
    void fail(const std::string& message);
    bool checkCancel();
    bool waitIdle();
    bool openRunFile(FileDescriptor& fd);
    bool mergeRuns(size_t fanIn);
    void startWorkers();
    void stopWorkers();

    ListSorterOptions options_;
    size_t blockBytes_ = 0, blockCount_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;
    Block* current_ = nullptr;
    uint64_t nextOrder_ = 0;

    std::mutex mutex_;
    std::condition_variable workChanged_, doneChanged_;
    std::deque<Job> jobs_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::atomic<bool> failed_{false};
    std::vector<Run> runs_; // under mutex_ while workers run
    int64_t runBytes_ = 0;

    FileDescriptor scratch_; // the scratch folder, open and locked while it is there
    int nextRunName_ = 0;

    int64_t added_ = 0, written_ = 0;
    int runsMade_ = 0;
    bool cancelled_ = false;
    std::string error_;
};

// Removes the scratch folders a sorter of a process that no longer runs left under
// `folderPrefix` ("DIR/NAME" matches DIR/NAME*): empty folders of this user whose lock is free.
void removeStaleSortFolders(const std::string& folderPrefix);
