// State shared by the console core's own files; nothing outside src/console includes this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/font.h"
#include "console/platform.h"

namespace console::core {

struct Page {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> palette{};
    int32_t font = 0; // 0: the built-in font
    // Print position (1-based) and colours.
    int64_t row = 1, column = 1;
    uint8_t foreground = 7, background = 0;
    // Bumped whenever a pixel or a palette entry really changes; decides what to present.
    uint64_t pixelVersion = 0, paletteVersion = 0;
    // What print last painted in each text cell (glyph | fg << 8 | bg << 16 | valid bit), so that
    // reprinting the same text leaves the page, and its version, untouched.
    std::vector<uint32_t> cellMemory;
    int64_t cellColumns = 0, cellRows = 0;
};

struct State {
    Platform* platform = nullptr;
    std::vector<std::unique_ptr<Page>> pages; // handle n is pages[n - 1]
    std::vector<Font> fonts;                  // handle n is fonts[n - 1]
    int32_t drawPage = 0, shownPage = 0;
    bool displayCalled = false;
    bool windowOpen = false;
    bool controlCharsAsGlyphs = false;
    std::string title;
    // What the window shows now, so an unchanged page is not sent again.
    int32_t presentedPage = 0;
    uint64_t presentedPixels = 0, presentedPalette = 0;
    uint64_t versionCounter = 0;
};

State& state();
Page* page(int32_t handle); // null for a handle that names no page
Page* drawTarget();
const Font& fontOf(const Page& page);
void touchPixels(Page& page);
void forgetCells(Page& page); // after pixel writes the cell memory no longer holds
void forgetCellsIn(Page& page, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
void presentIfChanged();
void ensureWindow();
// Lets the platform handle events; before the first display the window follows the shown page.
void pump(double maxWaitSeconds);
void resetInput();
uint64_t keyPresses(); // key presses seen since the start
void resetTiming();
void resetFiles(); // closes every file left open

} // namespace console::core
