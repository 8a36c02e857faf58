// The reading side of a scan: its progress, the waits for it, and the published matches found
// by ordinal, by entry and by visiting their runs, while the workers go on.
#include <algorithm>

#include "wordlist/list/record_reader.h"
#include "wordlist/list/records.h"
#include "wordlist/pattern/block_match.h"
#include "wordlist/scan/match_scan.h"

namespace {
constexpr int64_t recordBytes = recordLength;
} // namespace

ScanProgress MatchScan::progress() const {
    std::lock_guard lock(mutex_);
    // The count and the first and last match come from the set itself, under the same lock as the
    // copy, so they agree with each other and with the scanned part.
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

// The count is compared for difference, not growth, so a caller also wakes when dropped matches
// make it fall. It returns at once if the count already differs from the known one.
bool MatchScan::waitForMatches(int64_t known, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return progress_.done || set_.count() != known; });
}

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

// Reads entries first to last, both included, and matches them again block by block. With 22310
// records a block, entries 1 to 50000 are read at 1, 22311 and 44621, the final block holding
// 5380.
std::vector<EntryRun> MatchScan::rescan(EntryNumber first, EntryNumber last) const {
    std::vector<EntryRun> runs;
    // At least one record, since a step of zero would never end the loop below.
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
        // The match count serves as the table's version: a chunk that has gained matches since it
        // was decoded no longer compares equal and is decoded again. An empty slot holds -1, which
        // no count equals.
        for (const Cached& c : cache_)
            if (c.chunk == chunk && c.matches == info.matches) return c.table;
        kept = set_.runsOf(chunk, runs);
    }
    // A dropped chunk's bounds never change, so it is matched again without holding the lock.
    if (!kept) runs = rescan(info.firstEntry, info.rescanLast);
    // The two slots are replaced in turn, so the returned reference holds only while the caller
    // keeps cacheMutex_; a later call may overwrite the table.
    Cached& slot = cache_[cacheNext_];
    cacheNext_ = 1 - cacheNext_;
    slot = Cached{chunk, info.matches, RunTable(std::move(runs), info.firstOrdinal)};
    return slot.table;
}

std::optional<EntryNumber> MatchScan::match(int64_t ordinal) const {
    // Held until the table has been read. It also keeps answerFromNgrams(), which takes both
    // mutexes to reset the set, from replacing it between the two steps. mutex_ is released first
    // because chunkTable() locks it again.
    std::lock_guard cacheLock(cacheMutex_);
    size_t chunk;
    {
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
        // An empty set has no chunk to look in, and 0 equals count() here.
        if (set_.count() == 0) return 0;
        chunk = set_.chunkOfEntry(n);
    }
    return chunkTable(chunk).ordinalFrom(n);
}

std::vector<EntryNumber> MatchScan::matches(int64_t from, int64_t count) const {
    std::vector<EntryNumber> out;
    // A negative start is clamped but the end is not moved: from -2 with a count of 5 gives
    // ordinals 0, 1 and 2.
    for (int64_t k = std::max<int64_t>(0, from); k < from + count; ++k) {
        const std::optional<EntryNumber> n = match(k);
        if (!n) break;
        out.push_back(*n);
    }
    return out;
}

void MatchScan::forEachRun(const std::function<void(const EntryRun&)>& visit) const {
    // Entries are numbered from 1, so nothing is cut off after entry 0.
    forEachRunAfter(0, visit);
}

void MatchScan::forEachRunAfter(EntryNumber after,
                                const std::function<void(const EntryRun&)>& visit) const {
    visitAfter(after, true, [&](const EntryRun& run, bool) { visit(run); });
}

void MatchScan::forEachSpanAfter(EntryNumber after,
                                 const std::function<void(const EntryRun&, bool)>& visit) const {
    visitAfter(after, false, visit);
}

void MatchScan::visitAfter(EntryNumber after, bool matchDropped,
                           const std::function<void(const EntryRun&, bool)>& visit) const {
    // Only what is published now: the open chunk's last run may still grow while it is visited.
    size_t chunk;
    int restarts;
    EntryNumber through;
    {
        std::lock_guard lock(mutex_);
        if (set_.count() == 0) return;
        chunk = set_.chunkOfEntry(after + 1);
        restarts = progress_.restarts;
        // The walk's upper bound, fixed here: matches published later are left out even if they
        // extend a run or chunk being visited.
        through = *set_.lastMatch();
    }
    for (;; ++chunk) {
        MatchSet::Chunk info;
        std::vector<EntryRun> runs;
        bool kept;
        {
            std::lock_guard lock(mutex_);
            // After a restart the chunks are another set's.
            if (progress_.restarts != restarts || chunk >= set_.chunkCount()) return;
            info = set_.chunk(chunk);
            if (info.firstEntry > through) return;
            kept = set_.runsOf(chunk, runs);
        }
        if (!kept && !matchDropped) {
            // The whole stretch of a dropped chunk, for the caller to match.
            const EntryRun span{std::max(info.firstEntry, after + 1),
                                std::min(info.rescanLast, through)};
            if (span.last >= span.first) visit(span, false);
            if (info.rescanLast >= through) return;
            continue;
        }
        // Neither mutex is held while matching again or visiting, so workers keep publishing and
        // the visitor may query the scan. The cached tables are left alone.
        if (!kept) runs = rescan(info.firstEntry, info.rescanLast);
        // Each run is a copy, cut at both ends: 8 to 25 with after 10 and through 20 is visited as
        // 11 to 20.
        for (EntryRun r : runs) {
            if (r.last <= after) continue;
            if (r.first > through) return;
            r.first = std::max(r.first, after + 1);
            r.last = std::min(r.last, through);
            visit(r, true);
        }
    }
}

size_t MatchScan::matchSetBytes() const {
    std::lock_guard lock(mutex_);
    return set_.memoryBytes();
}
