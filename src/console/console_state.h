// The one Console object: every page, font, key queue, clock and file of the console core, bound
// to one platform. The core's own files share it; nothing outside src/console includes this.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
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
    // The rectangle (inclusive) of every pixel written since the page was last presented;
    // empty while dirtyX1 > dirtyX2.
    int64_t dirtyX1 = 0, dirtyY1 = 0, dirtyX2 = -1, dirtyY2 = -1;
    // What print last painted in each text cell (glyph | fg << 32 | bg << 40 | valid bit 48), so
    // that reprinting the same text leaves the page, and its version, untouched.
    std::vector<uint64_t> cellMemory;
    int64_t cellColumns = 0, cellRows = 0;
};

// The two key queues, the held keys and the mouse queue.
struct Input {
    struct TypedKey {
        std::string bytes;
        uint64_t eventsBefore; // key events posted before it
    };
    std::deque<TypedKey> typed;
    std::deque<int64_t> events;
    uint64_t eventsPosted = 0; // taken, dropped or cleared: eventsPosted - events.size()
    std::bitset<65536> held;
    uint64_t presses = 0;
    size_t mouseEvents = 0;
};

// The paste asked of the platform and not yet taken.
struct PasteRequest {
    bool waiting = false;
    double deadline = 0;               // steady time after which no answer counts
    std::optional<std::string> answer; // came from the platform, not yet taken
};

// One open file of the console's file calls.
struct OpenFile {
    int fd = -1;
    int64_t recordLength = 0; // records only
    int64_t position = 0;     // logical position of the next read or write
    // Read-ahead: bytes [readStart, readStart + readSize) of the file.
    std::unique_ptr<char[]> readData;
    size_t readSize = 0;
    int64_t readStart = 0;
    // Pending writes: bytes starting at writeStart, not yet handed to the system.
    std::vector<char> writeData;
    int64_t writeStart = 0;
    bool readFailed = false;
    bool writeFailed = false;
};

// The open files by handle (handle n is open[n - 1]); closes what is left open at the end.
struct FileTable {
    std::vector<std::unique_ptr<OpenFile>> open;
    FileTable() = default;
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable();
};

struct Console {
    explicit Console(Platform& p) : platform(&p) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Platform* platform;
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
    // A copy of the presented frame, so that a page drawn over and back again (a blinking
    // cursor box repainted on its cell) is not presented again. Kept only while small changes
    // are presented; a page that changes wholesale (an animation) leaves it invalid.
    std::vector<uint8_t> presentedCopy;
    std::array<uint32_t, 256> presentedColours{};
    bool presentedCopyValid = false;
    uint64_t versionCounter = 0;
    Input input;
    PasteRequest paste;
    double lastPass = -1;     // steady time the previous rate-limited pass was allowed to start
    double lastPauseEnd = -1; // steady time the last pause ended
    double pauseDebt = 0;     // how late the pauses of a paced loop ended, not yet made up
    FileTable files;
};

// The console bind() made last.
Console& state();
Page* page(int32_t handle); // null for a handle that names no page
Page* drawTarget();
const Font& fontOf(const Page& page);
// Records a change of the pixels in the inclusive rectangle (clipped to the page).
void touchPixels(Page& page, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
void touchAllPixels(Page& page);
void forgetCells(Page& page); // after pixel writes the cell memory no longer holds
void forgetCellsIn(Page& page, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
void presentIfChanged();
void ensureWindow();
// Lets the platform handle events; before the first display the window follows the shown page.
void pump(double maxWaitSeconds);
uint64_t keyPresses(); // key presses seen since the start

} // namespace console::core
