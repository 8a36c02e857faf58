// What one browser run knows: the open index, the page position and the run's activity.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/line_index.h"

inline constexpr int64_t pageRows = 28;      // entries on one page
inline constexpr int64_t pageRowWidth = 118; // characters of one drawn row

// Everything one browser run knows; nothing of it outlives the run.
struct BrowseState {
    LineIndex index;
    int64_t entryCount = 0;
    EntryNumber topEntry = 1;   // entry on the first row of the page
    int64_t cursorRow = 1;      // 1..28: page row of the current entry
    int64_t lastKeyTime = 0;    // clockSeconds() at the last navigation key
    int64_t activityLevel = 10; // 0..10: how fast the run redraws, falling while idle
    std::string searchText;     // the looked-up text, A-Z lower-cased, for the colour of equal rows

    EntryNumber currentEntry() const { return topEntry + cursorRow - 1; }
};
