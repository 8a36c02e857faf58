// The filter panel on the headless console: its layout, texts, shadow and returned text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/console.h"
#include "filter/filter_panel.h"
#include "filter/line_editor.h"
#include "platform/headless/headless_platform.h"

namespace {

constexpr int W = 1216, H = 640, cellW = 8, cellH = 16;
constexpr int64_t slash = 47;
const std::string title =
    "/(released): Case-Insensitive Filter Panel, only matching lines to be shown";

struct Screen {
    console::HeadlessPlatform p{1920};
    int32_t page = 0, reference = 0;
    Screen() {
        console::bind(p);
        page = console::newPage(W, H);
        reference = console::newPage(W, H);
        console::showPage(page);
    }
    uint8_t at(int x, int y) const { return console::pagePixels(page)[size_t(y) * W + x]; }
    // Whether the cells from (row, column) show `text` in fg on bg exactly as print draws it.
    ::testing::AssertionResult showsText(int64_t row, int64_t column, const std::string& text,
                                         int64_t fg, int64_t bg) const {
        const int32_t drawn = console::drawPage();
        console::setDrawPage(reference);
        console::setColor(fg, bg);
        console::locate(row, column);
        console::print(text);
        console::setDrawPage(drawn);
        const uint8_t* want = console::pagePixels(reference);
        const uint8_t* have = console::pagePixels(page);
        const int y0 = int(row - 1) * cellH, x0 = int(column - 1) * cellW;
        for (int y = y0; y < y0 + cellH; ++y)
            for (int x = x0; x < x0 + int(text.size()) * cellW; ++x)
                if (want[size_t(y) * W + x] != have[size_t(y) * W + x])
                    return ::testing::AssertionFailure() << "cell " << row << ',' << (x / cellW + 1)
                                                         << " differs at pixel " << x << ',' << y;
        return ::testing::AssertionSuccess();
    }
    uint8_t cellCorner(int64_t row, int64_t column) const {
        return at(int(column - 1) * cellW, int(row - 1) * cellH);
    }
};

// The panel where the lookup command opens it.
std::string openLookupPanel(FilterPanel& panel) {
    return openFilterPanel(panel, 3, 3, 9, 107, title, 500);
}

TEST(FilterPanel, DrawsTheWholePanelAndReturnsTheTextAsTyped) {
    Screen s;
    FilterPanel panel;
    s.p.tapAt(0.1, 'x'); // typed while the shadow pauses: kept, the text's first letter
    const double end = s.p.typeAt(0.5, "Hello World");
    s.p.pressAt(end, slash, "/");
    s.p.releaseAt(end + 0.1, slash);

    EXPECT_EQ(openLookupPanel(panel), "xHello World");
    EXPECT_EQ(console::cursorRow(), 1);
    EXPECT_EQ(console::cursorColumn(), 1);

    // Texts, in 7 on 4, in full and where they belong.
    EXPECT_TRUE(s.showsText(3, 5, "[ " + title + " ]", 7, 4));
    EXPECT_TRUE(s.showsText(7, 5,
                            "Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, "
                            "/(released)",
                            7, 4));
    EXPECT_TRUE(s.showsText(
        8, 5, "Wildcards, allowed: '*' any character(s) or empty; '#' any character and not empty",
        7, 4));
    EXPECT_TRUE(s.showsText(5, 5, "xHello World", 7, 4));
    // Frame corners and edges: the outer frame raised, the field's box sunken.
    struct Glyph {
        int64_t row, column;
        char byte;
        int64_t fg;
    };
    const Glyph glyphs[] = {
        {3, 3, char(218), 7},   {3, 84, char(196), 7},  {3, 107, char(191), 0},
        {6, 3, char(179), 7},   {6, 107, char(179), 0}, {9, 3, char(192), 7},
        {9, 50, char(196), 0},  {9, 107, char(217), 0}, {4, 4, char(218), 0},
        {4, 106, char(191), 7}, {5, 4, char(179), 0},   {5, 106, char(179), 7},
        {6, 4, char(192), 0},   {6, 106, char(217), 7}, {7, 81, ' ', 7},
        {8, 87, ' ', 7},
    };
    for (const Glyph& g : glyphs)
        EXPECT_TRUE(s.showsText(g.row, g.column, std::string(1, g.byte), g.fg, 4))
            << g.row << ',' << g.column;
    // The shadow strips under and right of the frame, nothing beyond them.
    for (int64_t c = 4; c <= 108; ++c)
        EXPECT_EQ(s.cellCorner(10, c), 16) << "row 10, column " << c;
    for (int64_t r = 4; r <= 10; ++r)
        EXPECT_EQ(s.cellCorner(r, 108), 16) << "row " << r << ", column 108";
    EXPECT_EQ(s.cellCorner(10, 3), 0);
    EXPECT_EQ(s.cellCorner(10, 109), 0);
    EXPECT_EQ(s.cellCorner(11, 50), 0);
    EXPECT_EQ(s.cellCorner(3, 108), 0);
}

TEST(FilterPanel, ReopensWithThePreviousTextAndTheCursorOnItsFirstCell) {
    Screen s;
    FilterPanel panel;
    const double end = s.p.typeAt(0.5, "Hello");
    s.p.pressAt(end, slash, "/");
    s.p.releaseAt(end + 0.1, slash);
    ASSERT_EQ(openLookupPanel(panel), "Hello");

    // The second opening over the first: no key but the release of '/'.
    s.p.pressAt(s.p.now() + 0.5, slash, "/");
    s.p.releaseAt(s.p.now() + 0.6, slash);
    EXPECT_EQ(openLookupPanel(panel), "Hello");

    const auto& f = s.p.lastFrame;
    // The cursor box rings the field's first cell in one of its two colours...
    const int x0 = 4 * cellW, y0 = 4 * cellH;
    const uint8_t box = f.indexAt(x0, y0);
    EXPECT_TRUE(box == 9 || box == 7) << int(box);
    for (int i = 0; i < cellW; ++i) {
        EXPECT_EQ(f.indexAt(x0 + i, y0), box);
        EXPECT_EQ(f.indexAt(x0 + i, y0 + cellH - 1), box);
    }
    for (int i = 0; i < cellH; ++i) {
        EXPECT_EQ(f.indexAt(x0, y0 + i), box);
        EXPECT_EQ(f.indexAt(x0 + cellW - 1, y0 + i), box);
    }
    // ... and not the cell after the text, where the first opening left it.
    EXPECT_TRUE(s.showsText(5, 6, "ello     ", 7, 4));
    // Already shadowed pixels keep their index under a second shadow.
    EXPECT_EQ(s.cellCorner(10, 50), 16);
    EXPECT_EQ(s.cellCorner(6, 108), 16);
}

TEST(FilterPanel, WaitingForTypingPresentsOnlyWhenTheCursorBoxBlinks) {
    Screen s;
    FilterPanel panel;
    long presentsBefore = -1, presentsAfter = -1;
    s.p.callAt(2.0, [&] { presentsBefore = s.p.presentCount; });
    s.p.callAt(12.0, [&] { presentsAfter = s.p.presentCount; });
    s.p.pressAt(12.5, slash, "/");
    s.p.releaseAt(12.6, slash);
    ASSERT_EQ(openLookupPanel(panel), "");
    // 300 passes in those 10 s redraw the field and its box; only the blink, once a second,
    // changes what the window shows.
    ASSERT_GE(presentsBefore, 0);
    EXPECT_GE(presentsAfter - presentsBefore, 9);
    EXPECT_LE(presentsAfter - presentsBefore, 11);
    // The window shows the page as it is.
    EXPECT_TRUE(std::equal(s.p.lastFrame.pixels.begin(), s.p.lastFrame.pixels.end(),
                           console::pagePixels(s.page)));
}

} // namespace
