// A pattern matched over the line index on worker threads while the caller goes on: the keys'
// literal prefix narrows the scan to a stretch of the list (two binary searches), which is then
// read in blocks, in order, and matched in place. A pattern that begins with a wildcard covers
// the whole list: then the word list the index was built from, about half the bytes of the
// index, is read instead when it lies beside the index (the index's name less ".ind") and is the
// index's own list (index_freshness.h); its lines are counted as they go by, and should their
// number turn out not to be the index's entry count, the matches found are dropped and the index
// is scanned again (a restart). Matches are published as each block is done, always as a
// complete prefix of the stretch in list order, so the count, the first matches and the last
// match found so far can be shown, and printed, while the scan runs.
//
// Threads: start() returns at once; a driver thread narrows the range and then matches blocks
// together with the helper threads. Every query may be called from any thread at any time; the
// queries of one caller (the viewer's loop) are answered from a small cache of decoded runs.
// cancel() stops the workers at their next block; the destructor cancels and joins.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/ngram/anagram_letters.h"
#include "wordlist/pattern/match_set.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/pattern/prefix_range.h"
#include "wordlist/scan/list_blocks.h"

struct BlockMatcher;
class ReadProbe;

struct ScanProgress {
    int64_t matches = 0;   // found so far, all of them before entry range.first + scanned
    int64_t scanned = 0;   // entries of the range matched so far, from its start
    EntryRange range;      // the entries the scan covers (known once narrowed)
    bool narrowed = false; // the range is known
    bool done = false;     // finished, cancelled or failed: nothing more will come
    bool failed = false;   // the index could not be opened or read
    int failure = 0;       // with failed: the errno of why (ENOMEM: no memory), 0 when unknown
    bool readList = false; // the word list beside the index is read instead of the index
    bool listHandedOver = false; // with Options::handOverList: done, the list left to the caller
    int restarts = 0;            // times the matches were dropped and the index scanned instead
    std::optional<EntryNumber> first, last; // the first and last of those matches
    bool fromNgrams = false;                // answered from the n-gram index beside the line index
    std::string ngramProblem; // why the n-gram index there was not used (it is not the list's,
                              // or damaged); empty when it was, or when there is none
    // The part of the range scanned, 0 to 1 (1 for an empty range once narrowed).
    double fraction() const {
        if (!narrowed) return 0;
        return range.size() > 0 ? double(scanned) / double(range.size()) : 1.0;
    }
};

class MatchScan {
  public:
    struct Options {
        int workers = 2; // threads that match blocks, the driver included
        // Records of the index read and matched at once, and bytes of the word list: 1 MiB.
        // Whole-list reads from a dropped cache go at the disk's pace with blocks this size;
        // blocks of 256 KiB from two threads took several times the system time.
        int64_t blockRecords = 22310;
        int64_t listBlockBytes = int64_t(1) << 20;
        int64_t blocksAhead = 8; // blocks matched ahead of the first unpublished one
        MatchSet::Limits limits;
        bool useNgrams = true; // answer from the n-gram index when it is there and the list's
        // Tells the n-gram query where the files are (read_cost.h); none: the system's page
        // cache and the disk's pace as measured.
        const ReadProbe* readProbe = nullptr;
        // Read the word list in place of the index where it stands for it.
        bool useList = true;
        // Where the word list would be read, the scan ends at once instead, publishing nothing,
        // with listHandedOver set: the caller reads the list itself (takeList()).
        bool handOverList = false;
        // Called by a worker with each block's number before it reads the block (tests hold a
        // scan half-way with it); none by default.
        std::function<void(int64_t block)> beforeBlock = {};
        // Called on the driver thread with each match the n-gram index answers whose record it
        // read, and the record, in list order, before the match is published (ngram_query.h);
        // a scan of blocks calls it for none. None by default.
        std::function<void(EntryNumber n, const char* record)> matchedRecord = {};
    };

    MatchScan() : MatchScan(Options{}) {}
    explicit MatchScan(Options options);
    ~MatchScan();
    MatchScan(const MatchScan&) = delete;
    MatchScan& operator=(const MatchScan&) = delete;

    // Starts matching `patternText` (a text that is no pattern matches its key exactly), as the
    // options say, over entries 1..entryCount of the index file, and returns at once. A scan
    // still running is cancelled first and its matches forgotten.
    void start(const std::string& indexPath, int64_t entryCount, std::string_view patternText,
               const MatchOptions& matchOptions = {});
    // The same, the text read as `syntax` says.
    void start(const std::string& indexPath, int64_t entryCount, std::string_view patternText,
               PatternSyntax syntax) {
        MatchOptions options;
        options.syntax = syntax;
        start(indexPath, entryCount, patternText, options);
    }
    // Starts finding the words of a rack of letters instead (anagram_search.h): their entries
    // are published at once when found, in list order; the progress counts the records read
    // when there is no anagram index to answer (useNgrams false: never from it).
    void startAnagrams(const std::string& indexPath, int64_t entryCount, const anagram::Rack& rack);
    // Stops the workers at their next block; what was published stays.
    void cancel();

    ScanProgress progress() const;
    bool done() const;
    // Waits until the scan is done or the time is up; true when done.
    bool waitFor(std::chrono::milliseconds timeout) const;
    void wait() const;
    // Waits until the count of published matches differs from `known`, the scan is done or the
    // time is up; true when it differs or the scan is done.
    bool waitForMatches(int64_t known, std::chrono::milliseconds timeout) const;

    // The matches published so far.
    int64_t count() const;
    std::optional<EntryNumber> firstMatch() const;
    std::optional<EntryNumber> lastMatch() const;
    // The match of this 0-based ordinal; none when ordinal is not below count().
    std::optional<EntryNumber> match(int64_t ordinal) const;
    // The ordinal of the first match at or after entry n: the number of matches before n
    // (count() when every match lies before n). n is a match when match() of it gives n.
    int64_t ordinalFrom(EntryNumber n) const;
    // Up to `count` matches from ordinal `from` on, in order (a page of rows).
    std::vector<EntryNumber> matches(int64_t from, int64_t count) const;
    // Every run of matches published so far, in list order.
    void forEachRun(const std::function<void(const EntryRun&)>& visit) const;
    // The runs published so far after entry `after`, in list order, the first one cut to begin
    // after it. Stops early when the scan restarts meanwhile.
    void forEachRunAfter(EntryNumber after,
                         const std::function<void(const EntryRun&)>& visit) const;
    // The same, but a stretch whose runs are kept only by its bounds (MatchSet drops a chunk
    // of many short runs) is handed over whole, with `exact` false: the caller, who reads those
    // records anyway, matches them itself, and they are not matched here once more first. Runs
    // that are exactly matches come with `exact` true.
    void forEachSpanAfter(EntryNumber after,
                          const std::function<void(const EntryRun& span, bool exact)>& visit) const;

    // Bytes held by the set of matches, for measurements.
    size_t matchSetBytes() const;

    // The word list a scan with handOverList left to the caller: open, checked to stand for the
    // index (index_freshness.h) and begun with its first record, with its status as checked. Once
    // the scan is done with listHandedOver; an empty descriptor otherwise, or when taken before.
    struct HandedList {
        FileDescriptor fd;
        struct stat identity {};
    };
    HandedList takeList();

  private:
    // Publishes the matches found through the n-gram index (match_scan_ngrams.cpp); false when
    // the range is to be scanned instead.
    bool answerFromNgrams(EntryRange range);
    void stop();
    void begin(const std::string& indexPath, int64_t entryCount, std::string_view patternText,
               const MatchOptions& matchOptions, std::optional<anagram::Rack> rack);
    void drive();
    void driveAnagrams();
    void work();
    bool openList();
    void closeList();
    void failAfterException() noexcept;
    void runWorkers();
    bool dropListMatches();
    int64_t matchListBlock(int64_t block, BlockMatcher& matcher, char* buffer,
                           std::vector<EntryRun>& runs);
    void publish(int64_t block, std::vector<EntryRun>&& runs, int64_t lines);
    std::vector<EntryRun> rescan(EntryNumber first, EntryNumber last) const;
    // forEachRunAfter, with a dropped chunk matched again (`matchDropped`) or handed over whole.
    void visitAfter(EntryNumber after, bool matchDropped,
                    const std::function<void(const EntryRun&, bool)>& visit) const;
    const RunTable& chunkTable(size_t chunk) const;

    const Options options_;
    std::string indexPath_;
    int64_t entryCount_ = 0;
    std::unique_ptr<Pattern> pattern_;
    std::optional<anagram::Rack> rack_; // set: the scan finds the rack's words, not the pattern's
    int fd_ = -1;
    int64_t fileBytes_ = 0;
    std::thread driver_;
    std::atomic<bool> cancelled_{false};

    // What the workers publish, under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    MatchSet set_;
    ScanProgress progress_;
    int64_t blocks_ = 0;
    int64_t nextBlock_ = 0;
    int64_t published_ = 0;
    // A block done out of order: its matches and, read from the list, its line count (its
    // matches are then ordinals among those lines).
    struct Done {
        std::vector<EntryRun> runs;
        int64_t lines = 0;
    };
    std::map<int64_t, Done> pending_;

    // Reading the word list instead of the index (set before the workers start).
    bool fromList_ = false;
    int listFd_ = -1;
    struct stat listStat_ {};
    ListBlocks listBlocks_;
    int64_t linesPublished_ = 0; // lines of the blocks published
    bool listDisagrees_ = false; // under mutex_: more lines than entries, or the list shrank

    // The last chunks decoded for queries, under cacheMutex_ (taken before mutex_).
    struct Cached {
        size_t chunk = 0;
        int64_t matches = -1; // -1: empty
        RunTable table;
    };
    mutable std::mutex cacheMutex_;
    mutable Cached cache_[2];
    mutable int cacheNext_ = 0;
};
