// The marks a build leaves of the entries it has counted.
#include "wordlist/indexing/entry_offsets.h"

#include <algorithm>

// Appends marks in strictly growing offset order under a mutex, so that lookups can binary-search
// them while the build still runs.
void EntryOffsets::mark(int64_t entriesBefore, int64_t offset) {
    std::lock_guard lock(mutex_);
    // A block that lies wholly inside one long line gives the same offset again.
    if (!marks_.empty() && marks_.back().offset >= offset) return; // nothing new
    marks_.push_back({entriesBefore, offset});
}

std::optional<EntryOffsets::Mark> EntryOffsets::markFor(int64_t offset) const {
    std::lock_guard lock(mutex_);
    if (marks_.empty() || offset > marks_.back().offset) return std::nullopt;
    // With marks at 0, 100 and 250, offset 100 finds 250 here and steps back to 100.
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                        [](int64_t o, const Mark& m) { return o < m.offset; });
    if (after == marks_.begin()) return std::nullopt;
    return *(after - 1);
}
