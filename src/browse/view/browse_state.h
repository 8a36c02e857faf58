// What one browser run knows: the open index, the page position and the run's activity.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/list/line_index.h"

class ForegroundReader;
class IndexBuildJob;
class ListLines;
class MatchScan;

inline constexpr int64_t pageRows = 28;      // entries on one page
inline constexpr int64_t pageRowWidth = 118; // characters of one drawn row

// Everything one browser run knows; nothing of it outlives the run. The page moves over the
// run's rows: every entry of the list, or under a filter only the entries that match, in list
// order. Rows are then numbers of matches; entryAt turns them into entry numbers.
struct BrowseState {
    LineIndex index;
    int64_t entryCount = 0; // rows to browse: the list's entries, or the matches found so far
    const MatchScan* filter = nullptr; // the run's pattern scan; null when every entry shows
    EntryNumber topEntry = 1;          // row on the top of the page
    int64_t cursorRow = 1;             // 1..28: page row of the current entry
    int64_t lastKeyTime = 0;           // clockSeconds() at the last navigation key
    int64_t activityLevel = 10;        // 0..10: how fast the run redraws, falling while idle
    std::string searchText; // the looked-up text, A-Z lower-cased, for the colour of equal rows
    // Reads the page's records that are not in memory while the passes go on; null: the page
    // waits for them.
    ForegroundReader* reader = nullptr;
    mutable int64_t rowsMissing = 0; // rows the last page drew blank, their records on their way

    // While the index is being built the page moves over the word list's own lines: `list` is
    // set, the rows are lines named by the byte offsets they start at (topLine for the top row),
    // and topEntry and entryCount mean nothing; `build` is the build, whose marks give a line
    // its entry number once it has come that far.
    const ListLines* list = nullptr;
    int64_t topLine = 0;
    const IndexBuildJob* build = nullptr;
    struct Counted {
        int64_t line = -1;
        EntryNumber number = 0;
    };
    mutable Counted counted; // the last line given its number: the counter asks every pass

    EntryNumber currentEntry() const { return topEntry + cursorRow - 1; }
    // The entry number of a row (0 for a match not found).
    EntryNumber entryAt(int64_t row) const;
    // Over the list: the entry number of the line at `line`, 0 while the build has not come
    // that far.
    EntryNumber countedEntry(int64_t line) const;
};
