/*
 * Looks for a pattern in a file of fixed 47-byte records on background threads, while other
 * threads ask for progress and matches. start() launches a driver that narrows the records to a
 * range and cuts it into blocks. The driver and its helpers claim blocks in order, match them, and
 * publish() puts the results back into block order before they enter the match set. `mutex_`
 * guards the set, the progress and the block counters. `cacheMutex_` guards two decoded chunks
 * and, where both are held, is taken first. Queries that match records again use the open file, so
 * they belong between start() and stop().
 */
#include "wordlist/match_scan.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wordlist/block_match.h"
#include "wordlist/record_reader.h"

namespace {
// Has to equal the record length readRecords() works with, since that function fills the buffers
// sized with this constant.
constexpr int64_t recordBytes = 47;
} // namespace

MatchScan::MatchScan(Options options) : options_(options), set_(options.limits) {
    progress_.done = true; // nothing runs before start()
}

// A std::thread destroyed while still joinable ends the program, so the driver is joined here.
MatchScan::~MatchScan() {
    stop();
}

// The order matters: the threads read through `fd_`, so it is closed only after the driver, which
// joins its helpers, has ended. Without an earlier start() there is nothing to join or close.
void MatchScan::stop() {
    cancel();
    if (driver_.joinable()) driver_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Returns without waiting. Workers look at the flag when they claim a block, so a block in hand is
// still matched and published.
void MatchScan::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

void MatchScan::start(const std::string& indexPath, int64_t entryCount,
                      std::string_view patternText) {
    // The old threads must be gone before the pattern, set and counters they use are replaced.
    stop();
    std::scoped_lock lock(cacheMutex_, mutex_);
    // Cached tables are found by chunk number and match count, which a new scan could repeat, so
    // old tables must not survive.
    for (Cached& c : cache_)
        c = Cached{};
    indexPath_ = indexPath;
    entryCount_ = std::max<int64_t>(0, entryCount);
    pattern_ = std::make_unique<Pattern>(patternText);
    set_ = MatchSet(options_.limits);
    progress_ = ScanProgress{};
    blocks_ = nextBlock_ = published_ = 0;
    pending_.clear();
    // Cleared only now, because the stop() above has set it.
    cancelled_ = false;
    driver_ = std::thread([this] { drive(); });
}

void MatchScan::drive() {
    auto finish = [&](bool failed) {
        std::lock_guard lock(mutex_);
        progress_.failed = failed;
        progress_.done = true;
        changed_.notify_all();
    };
    const int fd = ::open(indexPath_.c_str(), O_RDONLY | O_CLOEXEC);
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
    // A pattern that matches everything takes the whole list; otherwise the prefix narrows it. No
    // range at all counts as a failed scan, and the file stays open until stop().
    const std::optional<EntryRange> range = pattern_->matchesEverything()
                                                ? EntryRange{1, entryCount_}
                                                : prefixRange(fd, entryCount_, pattern_->prefix());
    if (!range) return finish(true);
    {
        std::lock_guard lock(mutex_);
        progress_.range = *range;
        progress_.narrowed = true;
        // Rounded up so that a short last block counts: 2500 records in blocks of 1000 make 3
        // blocks.
        blocks_ = (range->size() + options_.blockRecords - 1) / options_.blockRecords;
        changed_.notify_all();
        if (pattern_->matchesEverything()) {
            // Every key matches: nothing to read.
            if (range->size() > 0) set_.append(range->first, range->last);
            progress_.matches = set_.count();
            progress_.scanned = range->size();
            // With no blocks left, no helper starts and work() returns at once.
            blocks_ = 0;
        }
    }
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the driver works too: 4 workers and 2 blocks start one helper.
    for (int i = 1; i < options_.workers && i < blocks_; ++i)
        helpers.emplace_back([this] { work(); });
    work();
    for (std::thread& t : helpers)
        t.join();
    // Set only after every worker has ended, so nothing is added to the matches once done() is
    // true. A cancelled scan ends here as well.
    std::lock_guard lock(mutex_);
    progress_.done = true;
    changed_.notify_all();
}

void MatchScan::work() {
    const int64_t blockRecords = std::max<int64_t>(1, options_.blockRecords);
    std::vector<char> buffer(size_t(blockRecords * recordBytes));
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
            // Claims may run only `blocksAhead` past the first unpublished block, which bounds the
            // results waiting in `pending_`. With 5 blocks published and 8 allowed ahead, block 12
            // can be claimed and block 13 waits.
            changed_.wait(lock, [&] {
                return cancelled_ || progress_.failed || nextBlock_ >= blocks_ ||
                       nextBlock_ < published_ + options_.blocksAhead;
            });
            if (cancelled_ || progress_.failed || nextBlock_ >= blocks_) return;
            block = nextBlock_++;
        }
        const EntryNumber first = range.first + block * blockRecords;
        const int64_t count = std::min(blockRecords, range.last - first + 1);
        std::vector<EntryRun> runs;
        // A file of 470 bytes holds records 1 to 10; a block starting at record 11 begins at byte
        // 470 and needs no read.
        if ((first - 1) * recordBytes >= fileBytes_) {
            // Wholly past the end of the file: every record reads as zero bytes, so all of
            // them match or none does.
            std::fill(buffer.begin(), buffer.begin() + recordBytes, 0);
            if (pattern_->matchesRecord(buffer.data())) runs.push_back({first, first + count - 1});
        } else if (!readRecords(fd_, first, count, buffer.data())) {
            // The block stays unpublished, so the set ends before it, and the other workers stop
            // at their next claim.
            std::lock_guard lock(mutex_);
            progress_.failed = true;
            changed_.notify_all();
            return;
        } else {
            matcher.match(buffer.data(), count, first, runs);
        }
        publish(block, std::move(runs));
    }
}

void MatchScan::publish(int64_t block, std::vector<EntryRun>&& runs) {
    std::lock_guard lock(mutex_);
    pending_.emplace(block, std::move(runs));
    // Blocks finish in any order but are appended in sequence: if block 2 comes before block 1 it
    // waits here, and the arrival of block 1 appends both.
    for (auto it = pending_.find(published_); it != pending_.end();
         it = pending_.find(published_)) {
        set_.append(it->second);
        pending_.erase(it);
        ++published_;
    }
    progress_.matches = set_.count();
    // The last block may be short: 3 blocks of 1000 over a range of 2500 report 2500.
    progress_.scanned = std::min(progress_.range.size(), published_ * options_.blockRecords);
    changed_.notify_all();
}

ScanProgress MatchScan::progress() const {
    std::lock_guard lock(mutex_);
    ScanProgress p = progress_;
    p.matches = set_.count();
    p.first = set_.firstMatch();
    p.last = set_.lastMatch();
    return p;
}

bool MatchScan::done() const {
    std::lock_guard lock(mutex_);
    return progress_.done;
}

// True once the scan has ended, false if the timeout passes first.
bool MatchScan::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return progress_.done; });
}

void MatchScan::wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return progress_.done; });
}

int64_t MatchScan::count() const {
    std::lock_guard lock(mutex_);
    return set_.count();
}

std::optional<EntryNumber> MatchScan::firstMatch() const {
    std::lock_guard lock(mutex_);
    return set_.firstMatch();
}

std::optional<EntryNumber> MatchScan::lastMatch() const {
    std::lock_guard lock(mutex_);
    return set_.lastMatch();
}

// Uses its own buffer and matcher, so it can run beside the workers without a lock.
std::vector<EntryRun> MatchScan::rescan(EntryNumber first, EntryNumber last) const {
    std::vector<EntryRun> runs;
    const int64_t blockRecords = std::max<int64_t>(1, options_.blockRecords);
    std::vector<char> buffer(size_t(blockRecords * recordBytes));
    BlockMatcher matcher(*pattern_);
    for (EntryNumber at = first; at <= last; at += blockRecords) {
        const int64_t count = std::min(blockRecords, last - at + 1);
        if (!readRecords(fd_, at, count, buffer.data())) break;
        matcher.match(buffer.data(), count, at, runs);
    }
    return runs;
}

// The runs of a chunk, decoded, or for a dropped chunk matched again. Called with cacheMutex_.
const RunTable& MatchScan::chunkTable(size_t chunk) const {
    MatchSet::Chunk info;
    std::vector<EntryRun> runs;
    bool kept;
    {
        std::lock_guard lock(mutex_);
        info = set_.chunk(chunk);
        // The match count is compared too, since a chunk can gain matches while the scan runs and
        // its older table would then be incomplete.
        for (const Cached& c : cache_)
            if (c.chunk == chunk && c.matches == info.matches) return c.table;
        kept = set_.runsOf(chunk, runs);
    }
    // A dropped chunk's bounds never change, so it is matched again without holding the lock.
    if (!kept) runs = rescan(info.firstEntry, info.rescanLast);
    // The two slots are filled in turn. The returned reference lasts only until its slot is
    // reused, so callers keep `cacheMutex_` while they use it.
    Cached& slot = cache_[cacheNext_];
    cacheNext_ = 1 - cacheNext_;
    slot = Cached{chunk, info.matches, RunTable(std::move(runs), info.firstOrdinal)};
    return slot.table;
}

std::optional<EntryNumber> MatchScan::match(int64_t ordinal) const {
    std::lock_guard cacheLock(cacheMutex_);
    size_t chunk;
    {
        // Released before chunkTable(), which takes `mutex_` itself.
        std::lock_guard lock(mutex_);
        if (ordinal < 0 || ordinal >= set_.count()) return std::nullopt;
        chunk = set_.chunkOfOrdinal(ordinal);
    }
    return chunkTable(chunk).at(ordinal);
}

int64_t MatchScan::ordinalFrom(EntryNumber n) const {
    std::lock_guard cacheLock(cacheMutex_);
    size_t chunk;
    {
        std::lock_guard lock(mutex_);
        if (set_.count() == 0) return 0;
        chunk = set_.chunkOfEntry(n);
    }
    return chunkTable(chunk).ordinalFrom(n);
}

std::vector<EntryNumber> MatchScan::matches(int64_t from, int64_t count) const {
    std::vector<EntryNumber> out;
    // The end is counted from `from` even when that is negative: from -2 with a count of 5 gives
    // ordinals 0, 1 and 2.
    for (int64_t k = std::max<int64_t>(0, from); k < from + count; ++k) {
        const std::optional<EntryNumber> n = match(k);
        if (!n) break;
        out.push_back(*n);
    }
    return out;
}

void MatchScan::forEachRun(const std::function<void(const EntryRun&)>& visit) const {
    size_t chunks;
    {
        std::lock_guard lock(mutex_);
        // Taken once, so chunks added during the walk are not visited.
        chunks = set_.chunkCount();
    }
    for (size_t j = 0; j < chunks; ++j) {
        MatchSet::Chunk info;
        std::vector<EntryRun> runs;
        bool kept;
        {
            std::lock_guard lock(mutex_);
            info = set_.chunk(j);
            kept = set_.runsOf(j, runs);
        }
        if (!kept) runs = rescan(info.firstEntry, info.rescanLast);
        // No lock is held during the visits, so `visit` may call back into the scan.
        for (const EntryRun& r : runs)
            visit(r);
    }
}

size_t MatchScan::matchSetBytes() const {
    std::lock_guard lock(mutex_);
    return set_.memoryBytes();
}
