// Runs of matches kept compactly in chunks of varints, and a match found again by its ordinal.
#include "wordlist/pattern/match_set.h"

#include <algorithm>

namespace {

// Writes the low seven bits first, with the high bit set on every byte but the last: 300 becomes
// AC 02, and a value below 128 takes one byte.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Moves p past the varint it reads. Only a byte below 0x80 ends the loop, so p must stand at the
// start of a complete varint.
uint64_t getVarint(const uint8_t*& p) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80) return v;
    }
}

} // namespace

// Running totals give each run its ordinal: runs 5..7 and 10..10 with firstOrdinal 100 get
// ordinals 100 and 103, and total_ ends at 4.
RunTable::RunTable(std::vector<EntryRun> runs, int64_t firstOrdinal)
    : runs_(std::move(runs)), firstOrdinal_(firstOrdinal) {
    ordinals_.reserve(runs_.size());
    for (const EntryRun& r : runs_) {
        ordinals_.push_back(firstOrdinal_ + total_);
        total_ += r.size();
    }
}

std::optional<EntryNumber> RunTable::at(int64_t ordinal) const {
    if (ordinal < firstOrdinal_ || ordinal >= firstOrdinal_ + total_) return std::nullopt;
    // The last run whose ordinal is not above the wanted one. The range check before it ensures
    // that the first run qualifies, so the subtraction cannot go below zero.
    const size_t i = size_t(std::upper_bound(ordinals_.begin(), ordinals_.end(), ordinal) -
                            ordinals_.begin() - 1);
    return runs_[i].first + (ordinal - ordinals_[i]);
}

int64_t RunTable::ordinalFrom(EntryNumber n) const {
    // The first run that does not end before n.
    const auto it = std::lower_bound(runs_.begin(), runs_.end(), n,
                                     [](const EntryRun& r, EntryNumber v) { return r.last < v; });
    if (it == runs_.end()) return firstOrdinal_ + total_;
    const size_t i = size_t(it - runs_.begin());
    // An entry in the gap before the run counts as its first match, hence the clamp: with runs
    // 5..7 and 10..10 from ordinal 100, entry 6 gives 101 and entry 8 gives 103.
    return ordinals_[i] + std::max<int64_t>(0, n - it->first);
}

MatchSet::MatchSet(Limits limits) : limits_(limits) {
    limits_.runsPerChunk = std::max<int64_t>(1, limits_.runsPerChunk);
}

void MatchSet::append(EntryNumber first, EntryNumber last) {
    if (!open_.empty()) {
        // Cuts off what is already covered, so nothing is counted twice: after 5..7, adding 6..9
        // leaves 8..9, which extends the run and adds 2 to count_.
        first = std::max(first, open_.back().last + 1);
        if (first > last) return;
        if (first == open_.back().last + 1) {
            count_ += last - open_.back().last;
            open_.back().last = last;
            return;
        }
        // A full chunk is closed only when a further run is about to be pushed, so open_ is never
        // left empty once something has matched. lastMatch and chunk rely on this.
        if (int64_t(open_.size()) >= limits_.runsPerChunk) closeOpenChunk();
    }
    if (first > last) return;
    // Must be read before count_ grows: the matches so far are the ordinal of this chunk's first
    // one.
    if (open_.empty()) openFirstOrdinal_ = count_;
    open_.push_back({first, last});
    count_ += last - first + 1;
}

void MatchSet::append(const std::vector<EntryRun>& runs) {
    for (const EntryRun& r : runs)
        append(r.first, r.last);
}

// Needs a non-empty open_. A chunk with a short span keeps `encoded` empty, which marks it as
// dropped; a kept one has at least two bytes per run, so the two cannot be confused.
void MatchSet::closeOpenChunk() {
    Closed c{open_.front().first, openFirstOrdinal_, {}};
    const int64_t span = open_.back().last - open_.front().first + 1;
    if (span > limits_.rescanSpan) {
        // Each run as the gap since the end of the one before, then its length less one.
        EntryNumber end = c.firstEntry;
        // Runs 5..7 and 10..10 are stored as 0, 2, 2, 0: the first gap is always 0, as counting
        // starts at the chunk's own first entry.
        for (const EntryRun& r : open_) {
            putVarint(c.encoded, uint64_t(r.first - end));
            putVarint(c.encoded, uint64_t(r.last - r.first));
            end = r.last + 1;
        }
        c.encoded.shrink_to_fit();
    }
    closed_.push_back(std::move(c));
    open_.clear();
}

std::optional<EntryNumber> MatchSet::firstMatch() const {
    if (!closed_.empty()) return closed_.front().firstEntry;
    if (!open_.empty()) return open_.front().first;
    return std::nullopt;
}

std::optional<EntryNumber> MatchSet::lastMatch() const {
    if (open_.empty()) return std::nullopt; // the open chunk is empty only while nothing matched
    return open_.back().last;
}

// The open chunk's index is closed_.size(), one past the closed ones.
size_t MatchSet::chunkOfOrdinal(int64_t ordinal) const {
    if (!open_.empty() && ordinal >= openFirstOrdinal_) return closed_.size();
    const auto it = std::upper_bound(closed_.begin(), closed_.end(), ordinal,
                                     [](int64_t v, const Closed& c) { return v < c.firstOrdinal; });
    return it == closed_.begin() ? 0 : size_t(it - closed_.begin() - 1);
}

// An entry between two chunks belongs to the earlier one, whose rescan range reaches up to the
// next chunk's first match.
size_t MatchSet::chunkOfEntry(EntryNumber n) const {
    if (!open_.empty() && n >= open_.front().first) return closed_.size();
    const auto it =
        std::upper_bound(closed_.begin(), closed_.end(), n,
                         [](EntryNumber v, const Closed& c) { return v < c.firstEntry; });
    return it == closed_.begin() ? 0 : size_t(it - closed_.begin() - 1);
}

MatchSet::Chunk MatchSet::chunk(size_t index) const {
    if (index >= closed_.size()) {
        // With nothing matched, the range 0..-1 is empty.
        if (open_.empty()) return {0, -1, count_, 0, true};
        return {open_.front().first, open_.back().last, openFirstOrdinal_,
                count_ - openFirstOrdinal_, true};
    }
    const Closed& c = closed_[index];
    const bool last = index + 1 == closed_.size();
    // The last closed chunk is bounded by the open one, so open_ must not be empty here.
    const EntryNumber nextFirst = last ? open_.front().first : closed_[index + 1].firstEntry;
    const int64_t nextOrdinal = last ? openFirstOrdinal_ : closed_[index + 1].firstOrdinal;
    return {c.firstEntry, nextFirst - 1, c.firstOrdinal, nextOrdinal - c.firstOrdinal,
            !c.encoded.empty()};
}

bool MatchSet::runsOf(size_t index, std::vector<EntryRun>& runs) const {
    runs.clear();
    if (index >= closed_.size()) {
        runs = open_;
        return true;
    }
    const Closed& c = closed_[index];
    if (c.encoded.empty()) return false;
    const uint8_t* p = c.encoded.data();
    const uint8_t* end = p + c.encoded.size();
    // Undoes closeOpenChunk's encoding, with `at` as the entry after the previous run.
    EntryNumber at = c.firstEntry;
    while (p < end) {
        const EntryNumber first = at + EntryNumber(getVarint(p));
        const EntryNumber last = first + EntryNumber(getVarint(p));
        runs.push_back({first, last});
        at = last + 1;
    }
    return true;
}

// Counts capacity, not size, so reserved but unused room is included.
size_t MatchSet::memoryBytes() const {
    size_t bytes = closed_.capacity() * sizeof(Closed) + open_.capacity() * sizeof(EntryRun);
    for (const Closed& c : closed_)
        bytes += c.encoded.capacity();
    return bytes;
}
