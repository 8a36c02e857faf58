// One browser run: from the lookup text to a page of entries, browsed until Esc is held.
#include "browse/view/browser.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "browse/jobs/foreground_reader.h"
#include "browse/jobs/lookup_search.h"
#include "browse/jobs/scan_handover.h"
#include "browse/panels/dictionary_panel.h"
#include "browse/panels/entry_panel.h"
#include "browse/view/browse_keys.h"
#include "browse/view/browse_pacing.h"
#include "browse/view/corpus_figures.h"
#include "browse/view/entry_row.h"
#include "browse/view/escape_tap.h"
#include "browse/view/filter_view.h"
#include "browse/view/index_preparation.h"
#include "browse/view/indexing_label.h"
#include "browse/view/list_warning_label.h"
#include "browse/view/lookup_query.h"
#include "browse/view/page_copy.h"
#include "browse/view/search_cue.h"
#include "browse/view/watched_build.h"
#include "console/console.h"
#include "wordlist/indexing/time_left.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/match_scan.h"

namespace {

constexpr int64_t escapeKey = 27;
constexpr int64_t figuresRate = 30; // passes a second of the corpus figures' panel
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

EntryNumber BrowseState::countedEntry(int64_t line) const {
    if (!list || !build) return 0;
    if (counted.line == line) return counted.number;
    const auto mark = build->entryOffsets().markFor(line);
    if (!mark) return 0;
    const int64_t between = list->linesBetween(mark->offset, line);
    if (between < 0) return 0; // past a line of megabytes: counted once the index is there
    counted = {line, mark->entriesBefore + 1 + between};
    return counted.number;
}

namespace {

// Blanks page rows from..28: those whose records are still being read, or all of them (1) as
// the panel was drawn.
void blankRowsFrom(int64_t from) {
    console::setColor(0, browseBackground);
    for (int64_t i = from; i <= pageRows; ++i) {
        console::locate(8 + i, 6);
        console::print(std::string(size_t(pageRowWidth), ' '));
    }
}

// The page's rows, the current one highlighted, rows equal to the looked-up text or to the
// current entry in colour.
void drawRows(const BrowseState& s, const std::vector<Entry>& page, const Entry& current) {
    const std::string currentKey = entryKey(current);
    for (int64_t i = 1; i <= int64_t(page.size()); ++i) {
        const Entry& entry = page[size_t(i - 1)];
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
}

// The page over the list's own lines: the counter shows the entry's number once the build
// has counted it.
void drawListPage(const BrowseState& s) {
    s.list->clearPending();
    const std::vector<Entry> page = s.list->page(s.topLine, pageRows);
    // Rows read from a list that changed meanwhile may be lines it no longer holds: the run
    // ends over it at its next pass instead.
    if (s.list->changed()) return;
    // Rows whose bytes are on their way are blank until they come.
    const bool partial = s.list->pending();
    s.rowsMissing = 0;
    if (page.empty() && !partial) return;
    int64_t current = s.cursorRow;
    if (!partial) current = std::clamp<int64_t>(s.cursorRow, 1, int64_t(page.size()));
    if (!page.empty())
        drawRows(s, page, current <= int64_t(page.size()) ? page[size_t(current - 1)] : Entry{});
    if (partial) blankRowsFrom(int64_t(page.size()) + 1);
    s.rowsMissing = partial ? pageRows - int64_t(page.size()) : 0;
    s.list->clearPending();
    const auto line = s.list->step(s.topLine, current - 1);
    const EntryNumber counted = line && !s.list->pending() ? s.countedEntry(*line) : 0;
    drawEntryPanelOrUncounted(s.list->pending() ? 0 : counted);
    s.list->clearPending();
    console::display();
}

// The record of entry n, from memory; else asked for from the disk (false).
bool entryInMemory(const BrowseState& s, EntryNumber n, Entry& entry) {
    if (!s.reader) {
        entry = fetchEntry(s.index, n);
        return true;
    }
    if (fetchEntryIfInMemory(s.index, n, entry)) return true;
    constexpr int64_t pageBytes = 4096;
    const int64_t at = (n - 1) * recordLength;
    const int64_t from = at - at % pageBytes;
    s.reader->want(s.index.fd, from, at + recordLength - from);
    return false;
}

} // namespace

void drawPage(const BrowseState& s) {
    if (s.list) {
        drawListPage(s);
        return;
    }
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
    // The rows read so far; the first one still on its way and those after it are drawn blank.
    std::vector<Entry> page;
    page.reserve(entries.size());
    for (const EntryNumber n : entries) {
        Entry entry;
        if (!entryInMemory(s, n, entry)) break;
        page.push_back(entry);
    }
    Entry current{};
    const bool currentRead = entryInMemory(s, currentEntry, current);
    drawRows(s, page, currentRead ? current : Entry{});
    if (page.size() < entries.size()) blankRowsFrom(int64_t(page.size()) + 1);
    s.rowsMissing = int64_t(entries.size() - page.size());
    drawEntryPanel(currentEntry);
    if (s.filter) drawFilterLabel(*s.filter);
    console::display();
}

namespace {

// The filter's view opens with the first match found, the cursor on it, and its rows fill in
// as the scan goes on; the search cue then. A scan that ends without a match gets the error cue
// and the message instead.
void openFilteredView(BrowseState& s, const MatchScan& scan, bool& opened) {
    const ScanProgress progress = scan.progress();
    // The count only falls when the scan starts over (a word list that turned out not to fit
    // its index): the page goes back to the first match, its old rows wiped.
    if (progress.matches < s.entryCount) {
        openAt(s, 1);
        if (opened) blankRowsFrom(1);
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

namespace {

// What a run that browses the list while the index builds keeps beside its state.
struct ListWhileBuilding {
    std::optional<ListLines> lines;
    IndexBuildJob* job = nullptr;
    double start = 0;
    TimeLeft timeLeft;
    double nextLabel = 0;
};

// The build's progress on the panel's edge, a few times a second.
void showIndexing(ListWhileBuilding& l) {
    const double now = console::steadySeconds();
    const int64_t done = l.job->bytesDone();
    l.timeLeft.record(now - l.start, done);
    if (now < l.nextLabel) return;
    l.nextLabel = now + 0.2;
    const int64_t total = l.job->bytesTotal();
    drawIndexingLabel(indexingLabel(done, total, l.timeLeft.secondsLeft(total)));
}

// Once the build is in place the run goes on over the index, on the same entry and the same
// page; true then. A build that failed has the error cue and its panel, and the run ends.
bool goOnOverIndex(BrowseState& s, ListWhileBuilding& l, IndexBuildSlot& builds) {
    const IndexBuildResult built = l.job->result();
    // Every line is counted now: the page's top line and the cursor's row carry over.
    const EntryNumber top = s.countedEntry(s.topLine);
    s.build = nullptr;
    builds.job.reset();
    l.job = nullptr;
    PreparedIndex prepared = preparedFromBuild(built);
    if (prepared.outOfOrder.found() && builds.findings.looked) {
        builds.findings.outOfOrder = prepared.outOfOrder;
        drawListWarningLabel(listWarningLabel(builds.findings));
    }
    if (prepared.state == IndexState::ready) {
        s.index = openLineIndex(lineIndexName);
        if (!s.index.isOpen()) {
            console::playTones(errorCue);
            prepared.state = IndexState::indexUnreadable;
            prepared.reason = s.index.openProblem;
        }
    }
    if (!s.index.isOpen()) {
        explainUnpreparedIndex(prepared);
        return false;
    }
    s.topEntry = top;
    s.entryCount = prepared.entryCount;
    s.list = nullptr;
    clearIndexingLabel();
    return true;
}

// A list that changed under the run: its lines on the page may be gone and its build, which
// would find the same, is stopped. The error cue and the panel say so, and the run ends.
void endOverChangedList(BrowseState& s, ListWhileBuilding& l, IndexBuildSlot& builds) {
    s.build = nullptr;
    s.list = nullptr;
    builds.job.reset(); // cancelled, its file removed
    l.job = nullptr;
    IndexBuildResult changed;
    changed.listChanged = true;
    changed.error = changed.reason = listChangedWhileBuilt;
    explainUnpreparedIndex(preparedFromBuild(changed));
}

// Waits for the lookup's search while the window's events go on: false when a press of Esc
// ended the wait (the search is then left to end on its own). An Esc still held from the run
// before, whose release has not come yet, is no press.
bool awaitSearch(const LookupSearch& search) {
    while (!search.waitFor(std::chrono::milliseconds(4))) {
        console::pause(0);
        if (escapePressedSinceLastLook()) return false;
    }
    return true;
}

// The reader of the records a pass finds missing from memory; none when no thread can be had
// (the passes then read them themselves).
std::unique_ptr<ForegroundReader> foregroundReader(std::shared_ptr<ReadArbiter> reads) {
    try {
        return std::make_unique<ForegroundReader>(std::move(reads));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace

void runBrowser(std::string_view lookupText, int64_t loopRate, const BrowseObserver& observer,
                const MatchScan::Options& scanOptions, IndexBuildSlot* builds,
                BackgroundNgramBuild* ngrams) {
    IndexBuildSlot ownBuilds; // a run with nowhere to leave a build waits for it
    IndexBuildSlot& slot = builds ? *builds : ownBuilds;
    const std::shared_ptr<ReadArbiter> reads = slot.reads;
    BrowseState s;
    const LookupQuery query = readLookupText(lookupText);
    const bool pattern = query.kind != LookupQuery::Kind::word;
    // Until its first page is whole a word's lookup waits for the disk, and the builds behind
    // wait for it (a pattern's lookup watches its build instead: that is what it waits for).
    auto lookupWaits = std::make_unique<ReadArbiter::Urgent>(pattern ? nullptr : reads.get());
    PreparedIndex prepared = prepareIndexOrExplain(&slot, builds && !pattern);
    ListWhileBuilding building;
    int64_t startLine = 0;
    if (prepared.state == IndexState::building) {
        std::string why;
        building.lines.emplace(ListLines::open(wordlistName, why));
        building.job = slot.job.get();
        const ListLines& lines = *building.lines;
        // The search over the list's bytes, on a thread of its own while Esc is listened for; a
        // list that went meanwhile, or one with a line of megabytes in the search's way, waits
        // for its index instead.
        bool searched = false;
        if (lines.isOpen() && !lines.empty()) {
            const LookupSearch search = LookupSearch::overList(wordlistName, query.text, reads);
            if (!awaitSearch(search)) {
                drainInput(); // Esc: the build goes on in the slot
                return;
            }
            const LookupSearch::Result found = search.result();
            startLine = std::clamp<int64_t>(found.found, 0, lines.size());
            searched = !found.overlong && !found.unreadable;
        }
        if (lines.isOpen() && !lines.empty() && searched) {
            s.list = &lines;
            s.build = building.job;
            building.start = console::steadySeconds();
        } else {
            building = {};
            lookupWaits.reset(); // the watched build is what the lookup waits for now
            prepared = preparedFromBuild(buildWhileWatching(wordlistName, lineIndexName, &slot));
            explainUnpreparedIndex(prepared);
        }
    }
    // What was found of the list, before or by this preparation, shows on the panel's inner frame.
    ListFindings& findings = currentFindings(slot);
    if (prepared.outOfOrder.found()) findings.outOfOrder = prepared.outOfOrder;
    const int64_t listEntries = prepared.entryCount;
    // Without an index there is no view (a panel may have said why).
    if (listEntries > 0) s.index = openLineIndex(lineIndexName);
    if (!s.index.isOpen() && !s.list) {
        drainInput();
        return;
    }

    // A pattern (or a text with corpora), an expression or an anagram shows only the entries that
    // match it, found on other threads while the view runs; a word jumps to its place in the whole
    // list, or in the list's own lines while its index builds.
    BrowseScan scan; // ended without waiting on a stuck worker (scan_handover.h)
    bool opened = true;
    EntryNumber start = 1;
    if (pattern) {
        scan.reset(new MatchScan(scanOptions));
        if (query.kind == LookupQuery::Kind::anagram)
            scan->startAnagrams(lineIndexName, listEntries, anagram::parseRack(query.text, false));
        else
            scan->start(lineIndexName, listEntries, query.text, query.match);
        s.filter = scan.get();
        opened = false;
    } else if (s.list) {
        s.searchText = searchTextFor(query.text);
        console::playTones(searchCue);
    } else {
        s.entryCount = listEntries;
        s.searchText = searchTextFor(query.text);
        // The search on a thread of its own while Esc is listened for, then its cue.
        const LookupSearch search =
            LookupSearch::overIndex(lineIndexName, s.entryCount, query.text, reads);
        if (!awaitSearch(search)) {
            closeLineIndex(s.index);
            drainInput();
            return;
        }
        start = search.result().found;
        if (search.result().unreadable) start = jumpSearchSilent(s.index, s.entryCount, query.text);
        console::playTones(searchCue);
    }
    drawDictionaryPanel(browsePanelTop, browsePanelLeft, browsePanelBottom, browsePanelRight,
                        panelTitle(), browseBackground);
    drawListWarningLabel(listWarningLabel(findings));
    if (s.list) {
        drawEntryPanelOrUncounted(s.countedEntry(startLine));
        showIndexing(building);
    } else {
        drawEntryPanel(s.entryAt(start));
    }
    NgramStatusView ngramView;
    if (scan) {
        drawFilterLabel(*scan);
        if (ngrams) ngramView.draw(ngrams->status());
    }
    console::display();

    if (s.list)
        openListAt(s, startLine);
    else
        openAt(s, start);
    resetActivity(s);

    // From here on no pass waits for the disk: what is not in memory is read behind the passes.
    const std::unique_ptr<ForegroundReader> reader = foregroundReader(reads);
    s.reader = reader.get();
    if (reader && building.lines)
        building.lines->readOnlyWhatIsInMemory(
            [r = reader.get()](int fd, int64_t at, int64_t n) { r->want(fd, at, n); });
    // While a pattern's first match is awaited the builds behind wait, as for a page.
    std::unique_ptr<ReadArbiter::Urgent> awaitingMatches;
    if (scan && !opened) awaitingMatches = std::make_unique<ReadArbiter::Urgent>(reads.get());
    std::string retried; // a key whose move met bytes still on their way: taken again

    bool ended = false; // by a build that failed: its panel has been shown
    for (;;) {
        if (s.list) {
            if (s.list->changed()) {
                endOverChangedList(s, building, slot);
                ended = true;
                break;
            }
            // The page's top line is given its number first: bytes still on their way put the
            // move over to the index off to a later pass.
            bool ready = building.job->done();
            if (ready && building.job->result().ok) {
                s.list->clearPending();
                s.countedEntry(s.topLine);
                ready = !s.list->pending();
                s.list->clearPending();
            }
            if (ready) {
                if (!goOnOverIndex(s, building, slot)) {
                    ended = true;
                    break;
                }
                if (ngrams) ngrams->startWhenNeeded();
            }
            if (s.list) showIndexing(building);
        }
        if (scan) openFilteredView(s, *scan, opened);
        if (opened) awaitingMatches.reset();
        if (scan && ngrams) ngramView.draw(ngrams->status());
        const std::string key = retried.empty() ? console::readKey() : std::move(retried);
        retried.clear();
        if (scan && key.size() >= 2 && key[0] == 0 && uint8_t(key[1]) == console::scan::F2) {
            showCorpusFigures(*scan, Pattern(query.text, query.match), lineIndexName,
                              std::string(lookupText), figuresRate);
            blankRowsFrom(1);
            if (opened && s.entryCount > 0)
                drawPage(s);
            else if (opened)
                drawNoMatchMessage(scan->progress().failed);
            resetActivity(s);
        }
        const BrowseState before = s;
        if (s.list) s.list->clearPending();
        if (key.size() >= 2 && key[0] == 0 && applyNavigationKey(s, uint8_t(key[1])))
            resetActivity(s);
        applyCopyKey(s, key);
        if (s.list && s.list->overlong()) {
            // A move through a line of megabytes waits for the index, which makes it at once.
            s.topLine = before.topLine;
            s.cursorRow = before.cursorRow;
            s.list->clearOverlong();
        } else if (s.list && s.list->pending()) {
            // The move needs bytes on their way: the page stays, and the key is taken again.
            s.topLine = before.topLine;
            s.cursorRow = before.cursorRow;
            s.list->clearPending();
            retried = key;
        }
        const uint64_t idleSeconds = uint64_t(clockSeconds() - s.lastKeyTime);
        s.activityLevel = activityLevelAfter(idleSeconds, s.activityLevel);
        console::limitRate(browseRate(s.activityLevel, loopRate));
        if (s.list || (opened && s.entryCount > 0))
            drawPage(s);
        else if (scan) {
            drawFilterLabel(*scan);
            console::display();
        }
        if (s.rowsMissing == 0) lookupWaits.reset();
        if (observer) observer(s);
        if (console::keyDown(escapeKey) || escapePressedSinceLastLook()) break;
    }

    if (!ended) {
        resetActivity(s);
        console::limitRate(browseRate(s.activityLevel, loopRate));
    }
    // Esc over the list leaves the build running in the slot, for the next lookup.
    scan.reset(); // stops the scan before the index goes
    closeLineIndex(s.index);
    drainInput();
}
