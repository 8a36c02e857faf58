// The panel a long index build shows over the browser's area: which list, how far, how fast,
// how long still, and that Esc cancels.
#pragma once

#include <cstdint>
#include <string>

// Where a build stands.
struct BuildProgress {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
    double seconds = 0; // since the build began
    bool cancelling = false;
};

// Draws the panel's shadow and frame with the list's name; the shadow pauses 0.3 s.
void openBuildProgressPanel(const std::string& wordlistName);

// Draws the figures into the open panel and presents it.
void showBuildProgress(const BuildProgress& progress);
