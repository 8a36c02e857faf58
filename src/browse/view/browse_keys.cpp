// The browser's navigation keys. The list neither wraps nor sounds at its ends, and the cursor
// never goes past the last entry, even on a list shorter than one page.
#include "browse/view/browse_keys.h"

#include <algorithm>

#include "console/console.h"
#include "wordlist/list/list_lines.h"

namespace {

// The highest first row a page can have: the last full page, or entry 1 on a short list.
EntryNumber lastTopEntry(const BrowseState& s) {
    return std::max<EntryNumber>(1, s.entryCount - pageRows + 1);
}

// The line on the first row of the last full page, or the first line of a short list; `rows`
// gets the lines from it to the last.
int64_t lastTopLine(const ListLines& list, int64_t& rows) {
    int64_t stepped = 0;
    const int64_t top = list.stepBackUpTo(list.lastLine(), pageRows - 1, stepped);
    rows = stepped + 1;
    return top;
}

// The table over lines: a move by k entries is a move by k lines when that many follow.
bool applyListKey(BrowseState& s, const ListLines& list, int scanCode) {
    namespace scan = console::scan;
    switch (scanCode) {
    case scan::Up:
        if (s.cursorRow > 1)
            --s.cursorRow;
        else if (s.topLine > 0)
            s.topLine = list.previousLine(s.topLine);
        return true;
    case scan::Down:
        if (s.cursorRow < pageRows) {
            if (list.step(s.topLine, s.cursorRow)) ++s.cursorRow; // a line after the current
        } else if (list.step(s.topLine, pageRows)) {
            s.topLine = list.nextLine(s.topLine);
        }
        return true;
    case scan::Home:
        s.cursorRow = 1;
        s.topLine = 0;
        return true;
    case scan::End: {
        int64_t rows = 0;
        s.topLine = lastTopLine(list, rows);
        s.cursorRow = std::clamp<int64_t>(rows, 1, pageRows);
        return true;
    }
    case scan::PgUp:
        if (const auto up = list.step(s.topLine, -pageRows)) s.topLine = *up;
        return true;
    case scan::PgDn:
        // Only a whole page that fits: its last row is 2 * pageRows - 1 lines down.
        if (list.step(s.topLine, 2 * pageRows - 1)) s.topLine = *list.step(s.topLine, pageRows);
        return true;
    case scan::F3:
        return true;
    default:
        return false;
    }
}

} // namespace

bool applyNavigationKey(BrowseState& s, int scanCode) {
    if (s.list) return applyListKey(s, *s.list, scanCode);
    namespace scan = console::scan;
    switch (scanCode) {
    case scan::Up:
        if (s.cursorRow > 1)
            --s.cursorRow;
        else if (s.topEntry > 1)
            --s.topEntry;
        return true;
    case scan::Down:
        if (s.cursorRow < pageRows) {
            if (s.currentEntry() < s.entryCount) ++s.cursorRow;
        } else if (s.topEntry <= s.entryCount - pageRows) {
            ++s.topEntry;
        }
        return true;
    case scan::Home:
        s.cursorRow = 1;
        s.topEntry = 1;
        return true;
    case scan::End:
        s.topEntry = lastTopEntry(s);
        s.cursorRow = std::clamp<int64_t>(s.entryCount - s.topEntry + 1, 1, pageRows);
        return true;
    case scan::PgUp:
        if (s.topEntry - pageRows > 0) s.topEntry -= pageRows;
        return true;
    case scan::PgDn:
        if (s.topEntry + pageRows <= s.entryCount - pageRows + 1) s.topEntry += pageRows;
        return true;
    case scan::F3:
        return true;
    default:
        return false;
    }
}

void openAt(BrowseState& state, EntryNumber start) {
    state.topEntry = std::max<EntryNumber>(1, std::min(start, lastTopEntry(state)));
    state.cursorRow = 1;
}

void openListAt(BrowseState& state, int64_t startLine) {
    const ListLines& list = *state.list;
    int64_t rows = 0;
    state.topLine = list.step(startLine, pageRows - 1) ? startLine : lastTopLine(list, rows);
    state.cursorRow = 1;
}
