// The binary search over the line index's keys.
#include "wordlist/list/jump_search.h"

#include "wordlist/list/ascii_case.h"

std::string searchTextFor(std::string_view lookupText) {
    return asciiLowerCase(lookupText);
}

EntryNumber jumpSearchSilent(const LineIndex& index, int64_t entryCount,
                             std::string_view lookupText) {
    const std::string text = searchTextFor(lookupText);
    auto keyOf = [&](EntryNumber n) { return entryKey(fetchEntry(index, n)); };

    // The bounds are compared with the text only once they are one apart, so a text beyond
    // the last key ends on the second-to-last entry.
    EntryNumber found = 0, lo = 1, hi = entryCount;
    for (;;) {
        if (hi - lo <= 1) {
            if (keyOf(lo) == text)
                found = lo;
            else if (keyOf(hi) == text)
                found = hi;
            else
                found = lo;
            break;
        }
        const EntryNumber mid = lo + (hi - lo) / 2;
        const int order = compareKeys(text, keyOf(mid));
        if (order < 0)
            hi = mid;
        else if (order > 0)
            lo = mid;
        else {
            found = mid;
            break;
        }
    }
    // Equal keys can precede the one the search hit; step back to the first of them.
    while (found > 1) {
        --found;
        if (keyOf(found) != text) {
            ++found;
            break;
        }
    }
    return found;
}
