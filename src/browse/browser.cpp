// One browser run: from the lookup text to a page of entries, browsed until Esc is held.
#include "browse/browser.h"

#include <algorithm>
#include <string>

#include "browse/browse_keys.h"
#include "browse/browse_pacing.h"
#include "browse/dictionary_panel.h"
#include "browse/entry_panel.h"
#include "browse/entry_row.h"
#include "browse/escape_tap.h"
#include "browse/index_preparation.h"
#include "browse/search_cue.h"
#include "console/console.h"
#include "wordlist/corpus_legend.h"
#include "wordlist/wordlist_files.h"

namespace {

constexpr int64_t escapeKey = 27;
constexpr size_t longestTitle = 70;

// The word list's name as the panel's title; a long name keeps its end behind "...".
std::string panelTitle() {
    const std::string_view name = wordlistName;
    if (name.size() <= longestTitle) return std::string(name);
    return "..." + std::string(name.substr(name.size() - longestTitle));
}

// Sets the activity back to full speed, as a navigation key and the end of a run do.
void resetActivity(BrowseState& s) {
    s.lastKeyTime = clockSeconds();
    s.activityLevel = 10;
}

// Empties the typed-key buffer and the mouse queue so nothing leaks into the home screen.
void drainInput() {
    while (!console::readKey().empty()) {
    }
    while (console::nextMouseEvent()) {
    }
}

} // namespace

void drawPage(const BrowseState& s) {
    const Entry current = fetchEntry(s.index, s.currentEntry());
    const std::string currentKey = entryKey(current);
    const int64_t rows = std::min(pageRows, s.entryCount);
    for (int64_t i = 1; i <= rows; ++i) {
        const Entry entry = fetchEntry(s.index, s.topEntry + i - 1);
        console::locate(8 + i, 6);
        if (i == s.cursorRow) {
            console::setColor(6, 0);
        } else {
            const std::string key = entryKey(entry);
            int64_t foreground = key == s.searchText ? 7 : 0;
            if (key == currentKey) foreground = 15;
            console::setColor(foreground, browseBackground);
        }
        // An entry whose code names no corpus (a record past the end of a short index) is not
        // drawn: its row keeps whatever it showed before.
        const std::string_view corpus =
            corpusNameFor(std::string_view(entry.bytes, sizeof entry.bytes));
        if (corpus.empty()) continue;
        console::printUtf8(entryRow(entryText(entry), corpus));
    }
    drawEntryPanel(s.currentEntry());
    console::display();
}

void runBrowser(std::string_view lookupText, int64_t loopRate, const BrowseObserver& observer) {
    BrowseState s;
    s.entryCount = prepareLineIndexOrExplain();
    // Without an index there is no view (a panel may have said why).
    if (s.entryCount > 0) s.index = openLineIndex(lineIndexName);
    if (!s.index.isOpen()) {
        drainInput();
        return;
    }

    s.searchText = searchTextFor(lookupText);
    const EntryNumber start = jumpSearch(s.index, s.entryCount, lookupText);
    drawDictionaryPanel(browsePanelTop, browsePanelLeft, browsePanelBottom, browsePanelRight,
                        panelTitle(), browseBackground);
    drawEntryPanel(start);
    console::display();

    openAt(s, start);
    resetActivity(s);

    for (;;) {
        const std::string key = console::readKey();
        if (key.size() >= 2 && key[0] == 0 && applyNavigationKey(s, uint8_t(key[1])))
            resetActivity(s);
        const uint64_t idleSeconds = uint64_t(clockSeconds() - s.lastKeyTime);
        s.activityLevel = activityLevelAfter(idleSeconds, s.activityLevel);
        console::limitRate(browseRate(s.activityLevel, loopRate));
        drawPage(s);
        if (observer) observer(s);
        if (console::keyDown(escapeKey) || escapePressedSinceLastLook()) break;
    }

    resetActivity(s);
    console::limitRate(browseRate(s.activityLevel, loopRate));
    closeLineIndex(s.index);
    drainInput();
}
