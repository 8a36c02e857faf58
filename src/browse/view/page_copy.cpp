// What the copy keys take from the page: the same rows drawPage shows.
#include "browse/view/page_copy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/scan/match_scan.h"

namespace {

constexpr char copyWordKey = 3; // Ctrl+C

// The entries on the page's rows, top to bottom, and which of them is current (-1: none).
std::vector<Entry> pageEntries(const BrowseState& s, int64_t& current) {
    current = -1;
    if (s.list) {
        std::vector<Entry> page = s.list->page(s.topLine, pageRows);
        // Lines read from a list that changed meanwhile may be lines it no longer holds.
        if (s.list->changed()) return {};
        if (!page.empty()) current = std::clamp<int64_t>(s.cursorRow, 1, int64_t(page.size())) - 1;
        return page;
    }
    const int64_t rows = std::clamp<int64_t>(s.entryCount - s.topEntry + 1, 0, pageRows);
    std::vector<EntryNumber> numbers(static_cast<size_t>(rows));
    if (s.filter) {
        const std::vector<EntryNumber> found = s.filter->matches(s.topEntry - 1, rows);
        std::copy_n(found.begin(), std::min(found.size(), numbers.size()), numbers.begin());
    } else {
        for (int64_t i = 0; i < rows; ++i)
            numbers[size_t(i)] = s.topEntry + i;
    }
    std::vector<Entry> page;
    for (const EntryNumber n : numbers) {
        if (n <= 0) break; // a match not found yet, and none after it
        page.push_back(fetchEntry(s.index, n));
    }
    if (s.cursorRow <= int64_t(page.size())) current = s.cursorRow - 1;
    return page;
}

// The word of an entry as its row shows it: the bytes from the word's column on, trailing spaces
// cut.
std::string_view shownWord(const Entry& entry) {
    std::string_view text = entryText(entry);
    if (text.size() <= wordStart) return {};
    text.remove_prefix(wordStart);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

bool applyCopyKey(const BrowseState& s, std::string_view key) {
    if (key.size() == 1 && key[0] == copyWordKey) {
        int64_t current = 0;
        const std::vector<Entry> page = pageEntries(s, current);
        if (current >= 0) console::copyText(shownWord(page[size_t(current)]));
        return true;
    }
    if (key.size() == 2 && key[0] == '\0' && key[1] == char(console::scan::CtrlShiftC)) {
        int64_t current = 0;
        const std::vector<Entry> page = pageEntries(s, current);
        std::string lines;
        for (size_t i = 0; i < page.size(); ++i)
            lines.append(i ? "\n" : "").append(shownWord(page[i]));
        if (!page.empty()) console::copyText(lines);
        return true;
    }
    return false;
}
