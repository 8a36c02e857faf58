// The browse view: a page of 28 entries of the word list with a current entry, moved with the
// navigation keys until Esc is held, redrawn every pass at a rate that falls while idle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wordlist/line_index.h"

inline constexpr int64_t pageRows = 28;      // entries on one page
inline constexpr int64_t pageRowWidth = 118; // characters of one drawn row
inline constexpr int64_t browsePanelTop = 7, browsePanelLeft = 4, browsePanelBottom = 38,
                         browsePanelRight = 125;
inline constexpr int64_t browseBackground = 6;

// Everything one browser run knows; nothing of it outlives the run.
struct BrowseState {
    LineIndex index = 0;
    int64_t entryCount = 0;
    EntryNumber topEntry = 1; // entry on the first row of the page
    int64_t cursorRow = 1;    // 1..28: page row of the current entry
    int64_t lastKeyTime = 0;  // clockSeconds() at the last navigation key
    std::string searchText;   // the looked-up text, A-Z lower-cased, for the colour of equal rows

    EntryNumber currentEntry() const { return topEntry + cursorRow - 1; }
};

// One browser run for lookupText: prepares and opens the line index, jumps to the start entry,
// draws the panel and browses until Esc is held; returns with the key and mouse queues empty.
void runBrowser();

// Draws the page's rows and the entry counter, then presents the screen.
void drawPage(const BrowseState& state);

// Called after every pass of the browse loop, with the run's state (lets tests and benchmarks
// follow a run without reaching into it).
extern std::function<void(const BrowseState&)> browsePassHook;
