// What start-up settles for the whole run: the geometry with its pages and font, the revision
// text of the window title and the base loop rate. Made once by startUp and passed down.
#pragma once

#include <cstdint>
#include <string>

struct ScreenGeometry {
    int32_t desktopWidth = 0;
    int64_t backdropWidth = 2560, backdropHeight = 1440;
    int64_t pageWidth = 1216, pageHeight = 640;
    int64_t cellWidth = 8, cellHeight = 16;
    int64_t columns = 152, rows = 40;
    int32_t backdropPage = 0, screenPage = 0;
    int32_t font = 0;
};

struct ProgramState {
    ScreenGeometry geometry;
    std::string revisionText;
    int64_t loopRate = 500; // passes a second
};
