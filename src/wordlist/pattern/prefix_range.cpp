// Two binary searches for the first and last entry with a prefix.
#include "wordlist/pattern/prefix_range.h"

#include <algorithm>

#include "wordlist/list/record_key.h"
#include "wordlist/list/record_reader.h"

namespace {

// The first entry in [low, high) for which `after` holds, when it holds for a final part of
// them; high when it holds for none.
template <class After> std::optional<int64_t> firstWhere(int64_t low, int64_t high, After after) {
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        const std::optional<bool> a = after(mid);
        if (!a) return std::nullopt;
        if (*a)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

} // namespace

std::optional<EntryRange> prefixRange(int fd, int64_t entryCount, std::string_view prefix) {
    if (entryCount <= 0) return EntryRange{};
    if (prefix.empty()) return EntryRange{1, entryCount};

    // The first prefix.size() bytes of entry n's key (fewer when the key is shorter).
    auto keyStart = [&](int64_t n, uint8_t* key) -> std::optional<std::string_view> {
        char record[47];
        if (!readRecords(fd, n, 1, record)) return std::nullopt;
        const RecordKey k = foldRecordKey(record, key);
        return std::string_view(reinterpret_cast<const char*>(key),
                                std::min(size_t(k.length), prefix.size()));
    };
    // The first key not below the prefix; then the first after it that neither starts with the
    // prefix nor sorts below it.
    const auto first = firstWhere(1, entryCount + 1, [&](int64_t n) -> std::optional<bool> {
        uint8_t key[32];
        const auto start = keyStart(n, key);
        if (!start) return std::nullopt;
        return start->compare(prefix) >= 0;
    });
    if (!first) return std::nullopt;
    const auto end = firstWhere(*first, entryCount + 1, [&](int64_t n) -> std::optional<bool> {
        uint8_t key[32];
        const auto start = keyStart(n, key);
        if (!start) return std::nullopt;
        return start->compare(prefix) > 0;
    });
    if (!end) return std::nullopt;
    return EntryRange{*first, *end - 1};
}
