// The panel a long index build shows over the browser's area: which list, how far, how fast,
// how long still, that Esc cancels, and a warning when the list's first lines are not in the
// layout of a word list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a build stands.
struct BuildProgress {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;  // the list's size
    double rate = 0;         // bytes a second lately; 0 while not known
    double secondsLeft = -1; // negative while not known
    bool cancelling = false;
    bool removedOtherIndex = false; // an index not built from this list went to make room
    // What tarvolique-index build warns about the list's first lines (line_layout.h); none
    // while they are being looked at, or when they are in the layout.
    std::vector<std::string> layoutWarnings;
};

// The panel's bottom row for these figures: rows below the figures for the warnings.
int64_t buildProgressPanelBottom(const BuildProgress& progress);

// Draws the panel's shadow and frame with the list's name and the figures so far; the shadow
// pauses 0.3 s. With `shownBottom`, the bottom row of the panel as it is on the page, only the
// rows below it get a shadow: the open panel grows to take warnings that came after it opened.
void openBuildProgressPanel(const std::string& wordlistName, const BuildProgress& progress,
                            int64_t shownBottom = 0);

// Draws the figures into the open panel and presents it.
void showBuildProgress(const BuildProgress& progress);
