// The browser's navigation on lists of 1 to 60 entries fed arbitrary extended keys: the page
// never starts before entry 1 or runs past the last full page, and the current entry is
// always a real entry.
#include <algorithm>
#include <cstdlib>

#include "browse/view/browse_keys.h"
#include "browse/view/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    BrowseState state;
    state.entryCount = data[0] % 60 + 1;
    // The browser opens on any entry: the start entry, moved back to the last full page.
    const int64_t start = data[1] % state.entryCount + 1;
    openAt(state, start);
    const int64_t lastTop = std::max<int64_t>(1, state.entryCount - 28 + 1);
    for (size_t i = 2; i < size; ++i) {
        static const int keys[] = {72, 80, 71, 79, 73, 81, 61, 75, 77, 82, 83, 0, 255};
        const int scan = data[i] < 13 * 16 ? keys[data[i] % 13] : data[i];
        applyNavigationKey(state, scan);
        if (state.topEntry < 1 || state.topEntry > lastTop) std::abort();
        if (state.cursorRow < 1 || state.cursorRow > 28) std::abort();
        if (state.currentEntry() < 1 || state.currentEntry() > state.entryCount) std::abort();
    }
    return 0;
}
