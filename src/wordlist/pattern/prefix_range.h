// The stretch of the list whose keys start with a given prefix. The index is in key order
// (bytes unsigned, a prefix before the longer key), so those keys lie together; two binary
// searches find the first and the last of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Entries first..last, empty when last < first.
struct EntryRange {
    int64_t first = 1, last = 0;
    int64_t size() const { return last >= first ? last - first + 1 : 0; }
};

// Among entries 1..entryCount of the open index: the range of keys starting with prefix
// (everything for an empty prefix, an empty range when no key has it). On an index out of
// order the searches still end, on some range within 1..entryCount. None on a read error.
std::optional<EntryRange> prefixRange(int fd, int64_t entryCount, std::string_view prefix);
