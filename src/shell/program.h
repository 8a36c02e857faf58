// The program-wide values: set once by start-up, read (and a few written) by every part.
#pragma once

#include <array>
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

extern ScreenGeometry geometry;
extern std::string revisionText;
extern int64_t loopRate;       // 500 passes a second
extern int64_t activityLevel;  // 0..10, written by the browser
extern int64_t sepiaTone;      // 0 or 1, set by the G key
extern std::string lookupText; // the lower-cased text of the last lookup

// The 45 rows of the corpus legend, each exactly 116 bytes: "XYZ, name" padded with spaces.
inline constexpr int corpusCount = 45;
inline constexpr int legendRowLength = 116;
extern std::array<std::string, corpusCount> corpusLegend;
