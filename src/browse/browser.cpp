// One browser run: from the lookup text to a page of entries, browsed until Esc is held.
#include "browse/browser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_keys.h"
#include "browse/browse_pacing.h"
#include "browse/dictionary_panel.h"
#include "browse/entry_panel.h"
#include "browse/entry_row.h"
#include "browse/escape_tap.h"
#include "browse/filter_view.h"
#include "browse/index_preparation.h"
#include "browse/scan_handover.h"
#include "browse/search_cue.h"
#include "console/console.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/match_scan.h"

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

EntryNumber BrowseState::entryAt(int64_t row) const {
    if (!filter) return row;
    return filter->match(row - 1).value_or(0);
}

void drawPage(const BrowseState& s) {
    const int64_t rows = std::min(pageRows, s.entryCount);
    // The page's entries: one look-up of the matches for the whole page under a filter.
    std::vector<EntryNumber> entries(size_t(std::max<int64_t>(rows, 0)));
    if (s.filter) {
        const std::vector<EntryNumber> found = s.filter->matches(s.topEntry - 1, rows);
        std::copy(found.begin(), found.end(), entries.begin());
    } else {
        for (int64_t i = 0; i < rows; ++i)
            entries[size_t(i)] = s.topEntry + i;
    }
    const EntryNumber currentEntry = s.entryAt(s.currentEntry());
    const Entry current = fetchEntry(s.index, currentEntry);
    const std::string currentKey = entryKey(current);
    for (int64_t i = 1; i <= rows; ++i) {
        const Entry entry = fetchEntry(s.index, entries[size_t(i - 1)]);
        console::locate(8 + i, 6);
        if (i == s.cursorRow) {
            console::setColor(6, 0);
        } else {
            const std::string key = entryKey(entry);
            // Under a filter no row is the looked-up word: the pattern is no word.
            int64_t foreground = !s.filter && key == s.searchText ? 7 : 0;
            if (key == currentKey) foreground = 15;
            console::setColor(foreground, browseBackground);
        }
        // Every row is drawn whole, so none keeps the text of the row drawn before it.
        console::printUtf8(entryRow(
            entryText(entry), corpusColumnFor(std::string_view(entry.bytes, sizeof entry.bytes))));
    }
    drawEntryPanel(currentEntry);
    if (s.filter) drawFilterLabel(*s.filter);
    console::display();
}

namespace {

// Blanks the page's rows, as the panel was drawn.
void clearPageRows() {
    console::setColor(0, browseBackground);
    for (int64_t i = 1; i <= pageRows; ++i) {
        console::locate(8 + i, 6);
        console::print(std::string(size_t(pageRowWidth), ' '));
    }
}

// The filter's view opens with the first match found, the cursor on it, and its rows fill in
// as the scan goes on; the search cue then. A scan that ends without a match gets the error cue
// and the message instead.
void openFilteredView(BrowseState& s, const MatchScan& scan, bool& opened) {
    const ScanProgress progress = scan.progress();
    // The count only falls when the scan starts over (a word list that turned out not to fit
    // its index): the page goes back to the first match, its old rows wiped.
    if (progress.matches < s.entryCount) {
        openAt(s, 1);
        if (opened) clearPageRows();
    }
    s.entryCount = progress.matches;
    if (opened || (progress.matches == 0 && !progress.done)) return;
    opened = true;
    if (progress.matches > 0) {
        drawPage(s);
        console::playTones(searchCue);
    } else {
        drawNoMatchMessage(progress.failed);
        drawFilterLabel(scan);
        console::display();
        console::playTones(errorCue);
    }
}

} // namespace

void runBrowser(std::string_view lookupText, int64_t loopRate, const BrowseObserver& observer,
                const MatchScan::Options& scanOptions) {
    BrowseState s;
    const int64_t listEntries = prepareLineIndexOrExplain();
    // Without an index there is no view (a panel may have said why).
    if (listEntries > 0) s.index = openLineIndex(lineIndexName);
    if (!s.index.isOpen()) {
        drainInput();
        return;
    }

    // A text with a wildcard shows only the entries that match it, found on other threads
    // while the view runs; any other text jumps to its place in the whole list.
    BrowseScan scan; // ended without waiting on a stuck worker (scan_handover.h)
    bool opened = true;
    EntryNumber start = 1;
    if (isPattern(lookupText)) {
        scan.reset(new MatchScan(scanOptions));
        scan->start(lineIndexName, listEntries, lookupText);
        s.filter = scan.get();
        opened = false;
    } else {
        s.entryCount = listEntries;
        s.searchText = searchTextFor(lookupText);
        start = jumpSearch(s.index, s.entryCount, lookupText);
    }
    drawDictionaryPanel(browsePanelTop, browsePanelLeft, browsePanelBottom, browsePanelRight,
                        panelTitle(), browseBackground);
    drawEntryPanel(s.entryAt(start));
    if (scan) drawFilterLabel(*scan);
    console::display();

    openAt(s, start);
    resetActivity(s);

    for (;;) {
        if (scan) openFilteredView(s, *scan, opened);
        const std::string key = console::readKey();
        if (key.size() >= 2 && key[0] == 0 && applyNavigationKey(s, uint8_t(key[1])))
            resetActivity(s);
        const uint64_t idleSeconds = uint64_t(clockSeconds() - s.lastKeyTime);
        s.activityLevel = activityLevelAfter(idleSeconds, s.activityLevel);
        console::limitRate(browseRate(s.activityLevel, loopRate));
        if (opened && s.entryCount > 0)
            drawPage(s);
        else if (scan) {
            drawFilterLabel(*scan);
            console::display();
        }
        if (observer) observer(s);
        if (console::keyDown(escapeKey) || escapePressedSinceLastLook()) break;
    }

    resetActivity(s);
    console::limitRate(browseRate(s.activityLevel, loopRate));
    scan.reset(); // stops the scan before the index goes
    closeLineIndex(s.index);
    drainInput();
}
