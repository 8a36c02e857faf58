// The entries that match a pattern, kept as runs of consecutive entry numbers in list order:
// "*" over a billion entries is one run. Runs are grouped into chunks of a fixed number of runs,
// stored as variable-length deltas. A chunk whose runs are packed into a short stretch of the
// list (many runs, few entries) is dropped once full and only its bounds kept: its runs are
// found again by matching that stretch of the list anew. That bounds the memory for any pattern:
// see MatchSet::Limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using EntryNumber = int64_t;

// Entries first..last, both included.
struct EntryRun {
    EntryNumber first, last;
    int64_t size() const { return last - first + 1; }
    bool operator==(const EntryRun&) const = default;
};

// Appends one matching entry to runs in list order, joining it to the last run when adjacent.
inline void appendEntry(std::vector<EntryRun>& runs, EntryNumber n) {
    if (!runs.empty() && runs.back().last + 1 == n)
        runs.back().last = n;
    else
        runs.push_back({n, n});
}

// Runs with the ordinal of each run's first match: the k-th match and the place of an entry
// among the matches by binary search.
class RunTable {
  public:
    RunTable() = default;
    RunTable(std::vector<EntryRun> runs, int64_t firstOrdinal);
    int64_t firstOrdinal() const { return firstOrdinal_; }
    int64_t matches() const { return total_; }
    const std::vector<EntryRun>& runs() const { return runs_; }
    // The match with this ordinal (counted over the whole set); none outside the table.
    std::optional<EntryNumber> at(int64_t ordinal) const;
    // The ordinal of the first match at or after entry n (firstOrdinal + matches when none).
    int64_t ordinalFrom(EntryNumber n) const;

  private:
    std::vector<EntryRun> runs_;
    std::vector<int64_t> ordinals_; // ordinal of each run's first match
    int64_t firstOrdinal_ = 0;
    int64_t total_ = 0;
};

class MatchSet {
  public:
    struct Limits {
        // Runs per chunk.
        int64_t runsPerChunk = 4096;
        // A full chunk spanning at most this many entries is dropped and matched again when
        // needed (reading at most this many records). With a list of N entries, kept full
        // chunks number at most N / rescanSpan, so they hold at most runsPerChunk * N /
        // rescanSpan runs at a few bytes each, and every chunk's bounds take 40 bytes. On a
        // billion entries that is at most about 4 million kept runs (one match every 257
        // entries: 11 MiB) and 122,000 chunks (every other entry: 5 MiB).
        int64_t rescanSpan = int64_t(1) << 20;
    };
    // A chunk: its runs, or when dropped, the entries to match again to find them.
    struct Chunk {
        EntryNumber firstEntry; // its first match
        EntryNumber rescanLast; // the last entry before the next chunk's first match
        int64_t firstOrdinal;   // ordinal of its first match
        int64_t matches;        // how many it holds
        bool kept;              // runs stored (false: dropped)
    };

    MatchSet() : MatchSet(Limits{}) {}
    explicit MatchSet(Limits limits);

    // Adds entries first..last, which must come after every entry added before (others are
    // cut to that or ignored).
    void append(EntryNumber first, EntryNumber last);
    void append(const std::vector<EntryRun>& runs);

    int64_t count() const { return count_; }
    std::optional<EntryNumber> firstMatch() const;
    std::optional<EntryNumber> lastMatch() const;

    // Chunks, the open (last) one included, which is always kept.
    size_t chunkCount() const { return closed_.size() + (open_.empty() ? 0 : 1); }
    // The chunk holding the match of this ordinal (0 <= ordinal < count()).
    size_t chunkOfOrdinal(int64_t ordinal) const;
    // The last chunk whose first match is at or before entry n (0 when there is none).
    size_t chunkOfEntry(EntryNumber n) const;
    Chunk chunk(size_t index) const;
    // The runs of a kept chunk; false (and nothing) for a dropped one.
    bool runsOf(size_t index, std::vector<EntryRun>& runs) const;

    // The bytes held, for measurements.
    size_t memoryBytes() const;

  private:
    struct Closed {
        EntryNumber firstEntry;
        int64_t firstOrdinal;
        std::vector<uint8_t> encoded; // empty when dropped
    };
    void closeOpenChunk();

    Limits limits_;
    std::vector<Closed> closed_;
    std::vector<EntryRun> open_;
    int64_t openFirstOrdinal_ = 0;
    int64_t count_ = 0;
};
