// The panel a long index build shows over the browser's area: which list, how far, how fast,
// how long still, and that Esc cancels.
#pragma once

#include <cstdint>
#include <string>

// Where a build stands.
struct BuildProgress {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;  // the list's size
    double rate = 0;         // bytes a second lately; 0 while not known
    double secondsLeft = -1; // negative while not known
    bool cancelling = false;
    bool removedOtherIndex = false; // an index not built from this list went to make room
};

// Draws the panel's shadow and frame with the list's name and the figures so far; the shadow
// pauses 0.3 s.
void openBuildProgressPanel(const std::string& wordlistName, const BuildProgress& progress);

// Draws the figures into the open panel and presents it.
void showBuildProgress(const BuildProgress& progress);
