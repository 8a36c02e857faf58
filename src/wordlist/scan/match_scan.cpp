// The scan's worker threads over blocks of the list or the index, and how they publish their
// runs (what readers see of them is in match_scan_reading.cpp).
#include "wordlist/scan/match_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/record_reader.h"
#include "wordlist/list/records.h"
#include "wordlist/pattern/block_match.h"
#include "wordlist/scan/anagram_search.h"
#include "wordlist/scan/list_blocks.h"

namespace {
constexpr int64_t recordBytes = recordLength;

// The record of the first line of the list, as the index build makes it.
bool firstLineRecord(int fd, char* record) {
    char bytes[recordBytes];
    const int64_t got = readFully(fd, bytes, sizeof bytes, 0);
    if (got <= 0) return false;
    const void* lf = std::memchr(bytes, '\n', size_t(got));
    int64_t length = lf ? static_cast<const char*>(lf) - bytes : got;
    // A CR is dropped only where the line is known to end: before an LF, or where the file ended
    // inside the buffer. With a full buffer and no LF the line may go on, and its last byte here
    // is ordinary text.
    if ((lf || got < recordBytes) && length > 0 && bytes[length - 1] == '\r') --length;
    formRecord(std::string_view(bytes, size_t(length)), record);
    return true;
}
} // namespace

MatchScan::MatchScan(Options options) : options_(options), set_(options.limits) {
    progress_.done = true; // nothing runs before start()
}

MatchScan::~MatchScan() {
    stop();
}

// The order matters: cancelling first keeps the join from waiting for a whole scan, and the
// descriptors are closed only once no thread can still read from them. A second call finds nothing
// to join and both descriptors at -1.
void MatchScan::stop() {
    cancel();
    if (driver_.joinable()) driver_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    closeList();
}

void MatchScan::closeList() {
    if (listFd_ >= 0) ::close(listFd_);
    listFd_ = -1;
}

// Hands the open list over once, and only after a scan that ended by leaving it to the caller.
// Setting listFd_ to -1 passes the ownership on, so stop() will not close the descriptor under its
// new owner.
MatchScan::HandedList MatchScan::takeList() {
    std::lock_guard lock(mutex_);
    HandedList list;
    if (!progress_.done || !progress_.listHandedOver) return list;
    list.fd = FileDescriptor(listFd_);
    list.identity = listStat_;
    listFd_ = -1;
    return list;
}

// The flag is set under the mutex so that a worker in work() cannot test it, miss this
// notification and then sleep on.
void MatchScan::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

void MatchScan::start(const std::string& indexPath, int64_t entryCount,
                      std::string_view patternText, const MatchOptions& matchOptions) {
    begin(indexPath, entryCount, patternText, matchOptions, std::nullopt);
}

void MatchScan::startAnagrams(const std::string& indexPath, int64_t entryCount,
                              const anagram::Rack& rack) {
    begin(indexPath, entryCount, {}, MatchOptions{}, rack);
}

void MatchScan::begin(const std::string& indexPath, int64_t entryCount,
                      std::string_view patternText, const MatchOptions& matchOptions,
                      std::optional<anagram::Rack> rack) {
    // The previous driver must be joined before its state is reset below, and before driver_ is
    // assigned: assigning to a std::thread that is still joinable ends the program.
    stop();
    // Both locks are held to the end of begin(), so the new thread's first lock waits until
    // everything here is in place.
    std::scoped_lock lock(cacheMutex_, mutex_);
    rack_ = std::move(rack);
    for (Cached& c : cache_)
        c = Cached{};
    indexPath_ = indexPath;
    entryCount_ = std::max<int64_t>(0, entryCount);
    pattern_ = std::make_unique<Pattern>(patternText, matchOptions);
    MatchSet::Limits limits = options_.limits;
    if (rack_) limits.rescanSpan = 0; // a rack's words are kept, never matched again
    set_ = MatchSet(limits);
    progress_ = ScanProgress{};
    blocks_ = nextBlock_ = published_ = 0;
    pending_.clear();
    fromList_ = listDisagrees_ = false;
    linesPublished_ = 0;
    cancelled_ = false;
    // No exception leaves a scan's thread, nor start(): memory or a thread that cannot be had
    // fails the scan.
    try {
        driver_ = std::thread([this] {
            try {
                drive();
            } catch (...) {
                failAfterException();
            }
        });
    } catch (const std::system_error& e) {
        // Still under the lock, and with no driver running: done is set here because no thread
        // will come to set it.
        progress_.failed = progress_.done = true;
        progress_.failure = e.code().value();
    }
}

void MatchScan::failAfterException() noexcept {
    // Called from a handler: the exception in hand says why.
    int error = 0;
    // Rethrowing is how the type of the exception in hand is found; outside a handler this would
    // end the program.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    } catch (const std::system_error& e) {
        error = e.code().value();
    } catch (...) {
    }
    // Locking can itself throw, and in a noexcept function that would end the program.
    try {
        std::lock_guard lock(mutex_);
        progress_.failed = progress_.done = true;
        // Several workers may fail one after another; the first known error is kept.
        if (progress_.failure == 0) progress_.failure = error;
        changed_.notify_all();
    } catch (...) {
    }
}

// Answers a rack through findAnagrams() on the driver's thread, without workers or blocks. The
// matches appear all at once at the end; until then only `scanned` moves.
void MatchScan::driveAnagrams() {
    {
        std::lock_guard lock(mutex_);
        progress_.range = EntryRange{1, entryCount_};
        progress_.narrowed = true;
        changed_.notify_all();
    }
    AnagramSearchOptions options;
    options.useIndex = options_.useNgrams;
    const auto read = [this](double part) {
        std::lock_guard lock(mutex_);
        progress_.scanned =
            std::clamp<int64_t>(int64_t(part * double(entryCount_)), 0, entryCount_);
        changed_.notify_all();
    };
    const AnagramAnswer answer =
        findAnagrams(indexPath_, entryCount_, *rack_, cancelled_, read, options);
    std::vector<EntryRun> runs;
    // The words come in list order, so neighbours can be joined: words at entries 5 to 7 and 8 to
    // 9 become the one run 5 to 9.
    for (const AnagramWord& word : answer.words) {
        const EntryNumber last = word.first + word.entries - 1;
        if (!runs.empty() && runs.back().last + 1 == word.first)
            runs.back().last = last;
        else
            runs.push_back({word.first, last});
    }
    std::scoped_lock lock(cacheMutex_, mutex_);
    set_.append(runs);
    progress_.matches = set_.count();
    // After a cancel, `scanned` stays where the last progress call left it.
    if (!answer.cancelled) progress_.scanned = entryCount_;
    progress_.fromNgrams = answer.fromIndex;
    progress_.ngramProblem = answer.indexProblem;
    progress_.failed = answer.failed;
    progress_.failure = answer.failure;
    progress_.done = true;
    changed_.notify_all();
}

// Tries the cheapest way first: the range of the pattern's prefix, then the n-grams, then the
// list's own lines, and last the index records. The workers serve both of the last two, told apart
// by fromList_.
void MatchScan::drive() {
    if (rack_) return driveAnagrams();
    auto finish = [&](bool failed) {
        std::lock_guard lock(mutex_);
        progress_.failed = failed;
        progress_.done = true;
        changed_.notify_all();
    };
    std::string why;
    // Released from its owner because fd_ keeps it until stop(); until fd_ is set, a failure has
    // to close it here.
    const int fd = openRegularFile(indexPath_, why).release();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return finish(true);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    {
        std::lock_guard lock(mutex_);
        fd_ = fd;
        fileBytes_ = int64_t(st.st_size);
    }
    const std::optional<EntryRange> range = pattern_->matchesEverything()
                                                ? EntryRange{1, entryCount_}
                                                : prefixRange(fd, entryCount_, pattern_->prefix());
    if (!range) return finish(true);
    {
        std::lock_guard lock(mutex_);
        progress_.range = *range;
        progress_.narrowed = true;
        // Rounded up, so a last short block counts: 250 records in blocks of 100 make 3 blocks.
        blocks_ = (range->size() + options_.blockRecords - 1) / options_.blockRecords;
        changed_.notify_all();
        if (pattern_->matchesEverything()) {
            // Every key matches: nothing to read.
            if (range->size() > 0) set_.append(range->first, range->last);
            progress_.matches = set_.count();
            progress_.scanned = range->size();
            // With no blocks the workers return at once, and the scan ends by the usual way below.
            blocks_ = 0;
        }
    }
    // A true return ends the scan before the list is opened or a block is read.
    if (!pattern_->matchesEverything() && range->size() > 0 && answerFromNgrams(*range))
        return finish(false);
    // The list serves only a scan of all entries: a line's entry number is known only by counting
    // the lines from the start, so a narrowed range could not be placed in it.
    if (!pattern_->matchesEverything() && range->size() > 0 && range->size() == entryCount_ &&
        options_.useList && openList()) {
        std::lock_guard lock(mutex_);
        if (options_.handOverList) {
            // The caller reads the list itself (takeList()).
            progress_.listHandedOver = true;
            // No worker runs in this case. The list stays open for takeList(), or for stop() to
            // close if nobody takes it.
            progress_.done = true;
            changed_.notify_all();
            return;
        }
        fromList_ = progress_.readList = true;
        blocks_ = listBlocks_.count();
    }
    runWorkers();
    // By now runWorkers() has joined its helpers, so the shared state can be reset for a second
    // pass over the index.
    if (fromList_ && dropListMatches()) runWorkers();
    closeList();
    std::lock_guard lock(mutex_);
    progress_.done = true;
    changed_.notify_all();
}

// After a scan of the list: when its lines were not the index's entries, forgets what it
// found and sets up a scan of the index instead. True when the index is to be scanned.
bool MatchScan::dropListMatches() {
    std::scoped_lock lock(cacheMutex_, mutex_);
    // Too few lines show only at the end: 900 lines published for a range of 1000 entries mean
    // their numbers cannot be relied on. A cancelled scan is short for another reason and does not
    // start over.
    if (cancelled_ || (!listDisagrees_ && linesPublished_ == progress_.range.size())) return false;
    for (Cached& c : cache_)
        c = Cached{};
    set_ = MatchSet(options_.limits);
    progress_.matches = progress_.scanned = 0;
    pending_.clear();
    fromList_ = listDisagrees_ = progress_.readList = false;
    // Tells readers that matches they took earlier no longer stand.
    ++progress_.restarts;
    blocks_ = (progress_.range.size() + options_.blockRecords - 1) / options_.blockRecords;
    nextBlock_ = published_ = 0;
    changed_.notify_all();
    return true;
}

// Uses the word list beside the index when it holds fewer bytes, is the list the index was
// built from (index_freshness.h) and begins with the index's first record.
bool MatchScan::openList() {
    constexpr std::string_view suffix = ".ind";
    // An index named just ".ind" would leave an empty list path.
    if (indexPath_.size() <= suffix.size() || !indexPath_.ends_with(suffix)) return false;
    const std::string listPath = indexPath_.substr(0, indexPath_.size() - suffix.size());
    std::string why;
    FileDescriptor list = openRegularFile(listPath, why);
    struct stat listStat {};
    struct stat indexStat {};
    if (!list.isOpen() || ::fstat(list.get(), &listStat) != 0 || !S_ISREG(listStat.st_mode) ||
        ::fstat(fd_, &indexStat) != 0 || !listStandsForIndex(indexStanding(listStat, indexStat)))
        return false;
    const int64_t bytes = int64_t(listStat.st_size);
    // Reading the list pays only when it is smaller than the index's records.
    if (bytes <= 0 || bytes >= entryCount_ * recordBytes) return false;
    char fromList[recordBytes], fromIndex[recordBytes];
    // Compares only the first record; a list that differs further on in its number of lines is
    // caught by publish() or dropListMatches().
    if (!firstLineRecord(list.get(), fromList) || !readRecords(fd_, 1, 1, fromIndex) ||
        std::memcmp(fromList, fromIndex, size_t(recordBytes)) != 0)
        return false;
    ::posix_fadvise(list.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Ownership moves to listFd_ only after every check; on the returns above, `list` still holds
    // the descriptor.
    listFd_ = list.release();
    listStat_ = listStat;
    listBlocks_ = ListBlocks(bytes, options_.listBlockBytes);
    return true;
}

void MatchScan::runWorkers() {
    std::vector<std::thread> helpers;
    try {
        // Counts from 1 because the driver works too: 4 workers and 3 blocks start 2 helpers.
        for (int i = 1; i < options_.workers && i < blocks_; ++i)
            helpers.emplace_back([this] {
                try {
                    work();
                } catch (...) {
                    failAfterException();
                }
            });
    } catch (...) {
        // Fewer helpers than asked for: the driver and those that started do the work.
    }
    // Caught here so that the joins below are reached: destroying a joinable std::thread ends the
    // program.
    try {
        work();
    } catch (...) {
        failAfterException();
    }
    for (std::thread& t : helpers)
        t.join();
}

// Each worker takes the next block under the mutex, reads and matches it unlocked in its own
// buffer, and hands the runs to publish(), until no block is left or the scan is called off.
void MatchScan::work() {
    const int64_t blockRecords = std::max<int64_t>(1, options_.blockRecords);
    // Left uninitialised: only what a block needs is touched, so the first (short) block of
    // the list is matched without first faulting in the whole buffer.
    const size_t bufferBytes =
        fromList_ ? listBlocks_.bufferBytes() : size_t(blockRecords * recordBytes);
    const std::unique_ptr<char[]> buffer(new char[bufferBytes]);
    BlockMatcher matcher(*pattern_);
    EntryRange range;
    {
        std::lock_guard lock(mutex_);
        range = progress_.range;
    }
    for (;;) {
        int64_t block;
        {
            std::unique_lock lock(mutex_);
            // Bounds how many finished blocks can pile up behind a slow one: with blocksAhead 4
            // and published_ 10, blocks up to 13 may be taken and 14 waits. The worker on block 10
            // is already past this wait, so the scan cannot lock up.
            changed_.wait(lock, [&] {
                return cancelled_ || progress_.failed || listDisagrees_ || nextBlock_ >= blocks_ ||
                       nextBlock_ < published_ + options_.blocksAhead;
            });
            if (cancelled_ || progress_.failed || listDisagrees_ || nextBlock_ >= blocks_) return;
            block = nextBlock_++;
        }
        if (options_.beforeBlock) options_.beforeBlock(block);
        if (fromList_) {
            std::vector<EntryRun> runs;
            const int64_t lines = matchListBlock(block, matcher, buffer.get(), runs);
            // Not a failure of the scan: the flag sends all workers home, and drive() then scans
            // the index instead.
            if (lines < 0) {
                std::lock_guard lock(mutex_);
                listDisagrees_ = true;
                changed_.notify_all();
                return;
            }
            publish(block, std::move(runs), lines);
            continue;
        }
        const EntryNumber first = range.first + block * blockRecords;
        // The last block may be short: for entries 101 to 350 in blocks of 100, block 2 starts at
        // 301 and has 50.
        const int64_t count = std::min(blockRecords, range.last - first + 1);
        std::vector<EntryRun> runs;
        if ((first - 1) * recordBytes >= fileBytes_) {
            // Wholly past the end of the file: every record reads as zero bytes, so all of
            // them match or none does.
            std::fill(buffer.get(), buffer.get() + recordBytes, 0);
            if (pattern_->matchesRecord(buffer.get())) runs.push_back({first, first + count - 1});
        } else if (!readRecords(fd_, first, count, buffer.get())) {
            std::lock_guard lock(mutex_);
            // This block is never published, so the flag is what releases workers waiting for
            // published_ to move.
            progress_.failed = true;
            changed_.notify_all();
            return;
        } else {
            matcher.match(buffer.get(), count, first, runs);
        }
        publish(block, std::move(runs), 0);
    }
}

// Reads list block `block` and matches its lines; returns their number, or -1 when the list
// could not be read or came out shorter.
int64_t MatchScan::matchListBlock(int64_t block, BlockMatcher& matcher, char* buffer,
                                  std::vector<EntryRun>& runs) {
    const int64_t size = listBlocks_.read(listFd_, block, buffer);
    if (size < 0) return -1;
    // The block's own length is passed apart from the bytes read, as those also hold the byte
    // before it and the reach of its last line.
    return matcher.matchLines(buffer, size_t(size),
                              size_t(listBlocks_.end(block) - listBlocks_.start(block)), runs);
}

// Workers finish in any order, but the set is filled in block order. With published_ at 3, a
// finished block 5 stays pending; block 3 releases only itself, and block 4 then releases 4 and 5.
void MatchScan::publish(int64_t block, std::vector<EntryRun>&& runs, int64_t lines) {
    std::lock_guard lock(mutex_);
    pending_.emplace(block, Done{std::move(runs), lines});
    for (auto it = pending_.find(published_); it != pending_.end() && !listDisagrees_;
         it = pending_.find(published_)) {
        if (fromList_) {
            // Line ordinals of the block become entry numbers, counting the lines before it.
            const Done& done = it->second;
            // Checked before anything is appended, so no entry number past the range gets out.
            if (linesPublished_ + done.lines > progress_.range.size()) {
                listDisagrees_ = true;
                break;
            }
            // Ordinals start at 0: with a range from 1 and 500 lines before the block, its first
            // line is entry 501.
            const EntryNumber base = progress_.range.first + linesPublished_;
            for (const EntryRun& r : done.runs)
                set_.append(base + r.first, base + r.last);
            linesPublished_ += done.lines;
        } else {
            set_.append(it->second.runs);
        }
        pending_.erase(it);
        ++published_;
    }
    progress_.matches = set_.count();
    // Whole blocks are counted, so the last short one would overshoot: 3 blocks of 100 over 250
    // records are held to 250.
    progress_.scanned = fromList_
                            ? linesPublished_
                            : std::min(progress_.range.size(), published_ * options_.blockRecords);
    // Also wakes workers held back by blocksAhead, now that published_ may have moved.
    changed_.notify_all();
}
