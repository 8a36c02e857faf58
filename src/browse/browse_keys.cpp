// The browser's navigation keys. The list neither wraps nor sounds at its ends, and the cursor
// never goes past the last entry, even on a list shorter than one page.
#include "browse/browse_keys.h"

#include <algorithm>

#include "console/console.h"

namespace {

// The highest first row a page can have: the last full page, or entry 1 on a short list.
EntryNumber lastTopEntry(const BrowseState& s) {
    return std::max<EntryNumber>(1, s.entryCount - pageRows + 1);
}

} // namespace

bool applyNavigationKey(BrowseState& s, int scanCode) {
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
