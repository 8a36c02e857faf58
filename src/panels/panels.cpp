// Shadow and frames shared by the dictionary panel and the filter panel.
#include "panels/panels.h"

#include <algorithm>
#include <string>

#include "console/console.h"

namespace {

// Text rows of the page panels are drawn on: its height in cells of its font.
int64_t textRows() {
    return (console::pageHeight(console::drawPage()) + console::fontHeight() / 2) /
           console::fontHeight();
}

// Palette indices 0..15 map to their dimmed copies 16..31; every other index stays.
struct ShadowTable {
    uint8_t map[256];
    ShadowTable() {
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i < 16 ? i + 16 : i);
    }
};

// Frame glyphs of code page 437.
constexpr char cornerTopLeft = char(218), horizontal = char(196), cornerTopRight = char(191),
               vertical = char(179), cornerBottomLeft = char(192), cornerBottomRight = char(217);

// A glyph followed by a run of another glyph.
std::string glyphRun(char first, size_t count, char repeated) {
    std::string text(1, first);
    text.append(count, repeated);
    return text;
}

void drawFrame(int64_t top, int64_t left, int64_t bottom, int64_t right, int64_t background,
               int64_t lightEdge, int64_t darkEdge) {
    const size_t inner = size_t(std::max<int64_t>(0, right - left - 1));
    console::locate(top, left);
    console::setColor(lightEdge, background);
    console::print(glyphRun(cornerTopLeft, inner, horizontal));
    console::setColor(darkEdge, background);
    console::print(std::string(1, cornerTopRight));
    const std::string side = glyphRun(vertical, inner, ' ');
    for (int64_t r = top + 1; r <= bottom - 1; ++r) {
        console::setColor(lightEdge, background);
        console::locate(r, left);
        console::print(side);
        console::setColor(darkEdge, background);
        console::print(std::string(1, vertical));
    }
    console::locate(bottom, left);
    console::setColor(lightEdge, background);
    console::print(std::string(1, cornerBottomLeft));
    console::setColor(darkEdge, background);
    std::string bottomEdge(inner, horizontal);
    bottomEdge += cornerBottomRight;
    console::print(bottomEdge, true);
}

} // namespace

void castPanelShadow(int64_t top, int64_t left, int64_t bottom, int64_t right) {
    // Text rows top+1 .. bottom+1 (never past the grid's last row) and columns left+1 ..
    // right+1, darkened as whole pixel rows. The panels are drawn on the page that is shown,
    // so the draw page is the one read and written.
    const int64_t firstRow = std::max<int64_t>(top + 1, 1);
    const int64_t lastRow = std::min<int64_t>(bottom + 1, textRows());
    if (firstRow <= lastRow && left <= right) {
        static const ShadowTable shadow;
        const int64_t w = console::fontWidth(), h = console::fontHeight();
        console::remapRect(left * w, (firstRow - 1) * h, (right + 1) * w - 1, lastRow * h - 1,
                           shadow.map);
    }
    console::display();
    console::pause(0.3);
}

void drawRaisedFrame(int64_t top, int64_t left, int64_t bottom, int64_t right, int64_t background) {
    drawFrame(top, left, bottom, right, background, 7, 0);
}

void drawSunkenFrame(int64_t top, int64_t left, int64_t bottom, int64_t right, int64_t background) {
    drawFrame(top, left, bottom, right, background, 0, 7);
}
