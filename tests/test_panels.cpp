// The panel steps and the dictionary panel, drawn on the screen page of a headless start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/panels/dictionary_panel.h"
#include "console/console.h"
#include "page_cells.h"
#include "panels/panels.h"
#include "platform/headless/headless_platform.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace {

using page_cells::background;
using page_cells::foreground;
using page_cells::shows;

struct PanelTest : ::testing::Test {
    console::HeadlessPlatform platform{1920};
    void SetUp() override {
        platform.stopWhenScriptEnds = false;
        console::bind(platform);
        program = startUp();
    }
    ProgramState program;
    const ScreenGeometry& geometry = program.geometry;
    std::vector<uint8_t> screen() const {
        const uint8_t* p = console::pagePixels(geometry.screenPage);
        return {p, p + geometry.pageWidth * geometry.pageHeight};
    }
    // Fills the screen with indices below 16, dimmed ones and others above 31.
    void fillWithPattern() {
        for (int64_t y = 0; y < geometry.pageHeight; ++y)
            for (int64_t x = 0; x < geometry.pageWidth; ++x)
                console::setPixel(x, y, (x * 7 + y * 13) % 48 + (x % 97 == 0 ? 200 : 0));
    }
};

// The shadow, pixel by pixel, as the panels define it: every pixel of the text cells one down
// and one right of the rectangle, within the grid's 40 rows, gains 16 when it is below 16.
std::vector<uint8_t> shadowedOneByOne(const ScreenGeometry& geometry, std::vector<uint8_t> page,
                                      int64_t top, int64_t left, int64_t bottom, int64_t right) {
    const int64_t w = geometry.cellWidth, h = geometry.cellHeight;
    for (int64_t r = 1; r <= 40; ++r) {
        if (!(top < r && r <= bottom + 1)) continue;
        for (int64_t c = left + 1; c <= right + 1; ++c)
            for (int64_t x = (c - 1) * w; x <= c * w - 1; ++x)
                for (int64_t y = (r - 1) * h; y <= r * h - 1; ++y) {
                    if (x < 0 || y < 0 || x >= geometry.pageWidth || y >= geometry.pageHeight)
                        continue;
                    uint8_t& p = page[size_t(y * geometry.pageWidth + x)];
                    if (p <= 15) p = uint8_t(p + 16);
                }
    }
    return page;
}

TEST_F(PanelTest, ShadowDarkensExactlyTheShiftedCellsAndShowsThem) {
    struct Rect {
        int64_t top, left, bottom, right;
    };
    const Rect cases[] = {
        {7, 4, 38, 125},    // the browser's panel
        {3, 3, 9, 107},     // the filter panel
        {30, 140, 45, 160}, // past the grid's last row and the page's right edge
        {-5, -3, 2, 5},     // starting above and left of the page
        {10, 10, 9, 20},    // no row lies below the top and within the bottom
        {20, 30, 25, 29},   // no column
    };
    for (const Rect& r : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "panel " << r.top << "," << r.left << "," << r.bottom << "," << r.right);
        fillWithPattern();
        console::display();
        const std::vector<uint8_t> expected =
            shadowedOneByOne(geometry, screen(), r.top, r.left, r.bottom, r.right);
        const double before = platform.now();
        castPanelShadow(r.top, r.left, r.bottom, r.right);
        EXPECT_TRUE(screen() == expected);
        EXPECT_TRUE(platform.lastFrame.pixels == expected) << "the shadow is presented at once";
        EXPECT_GE(platform.now() - before, 0.3) << "and stays alone on screen for 0.3 s";
    }
}

TEST_F(PanelTest, DictionaryPanelLayout) {
    const std::string title = "Some_word_list.sorted";
    drawDictionaryPanel(7, 4, 38, 125, title, 6);
    EXPECT_EQ(console::cursorRow(), 1);
    EXPECT_EQ(console::cursorColumn(), 1);
    EXPECT_TRUE(platform.lastFrame.pixels == screen()) << "the whole panel is presented";

    const std::string hLine(1, char(196));
    auto glyph = [](int code) { return std::string(1, char(code)); };
    // Raised outer frame: light top and left, dark right and bottom.
    EXPECT_TRUE(shows(7, 4, glyph(218) + hLine, 7, 6));
    EXPECT_TRUE(shows(7, 124, hLine, 7, 6));
    EXPECT_TRUE(shows(7, 125, glyph(191), 0, 6));
    EXPECT_TRUE(shows(20, 4, glyph(179), 7, 6));
    EXPECT_TRUE(shows(20, 125, glyph(179), 0, 6));
    EXPECT_TRUE(shows(38, 4, glyph(192), 7, 6));
    EXPECT_TRUE(shows(38, 5, hLine, 0, 6));
    EXPECT_TRUE(shows(38, 99, hLine + hLine, 0, 6));
    EXPECT_TRUE(shows(38, 125, glyph(217), 0, 6));
    // Sunken inner frame, one cell in: the colours swapped.
    EXPECT_TRUE(shows(8, 5, glyph(218) + hLine, 0, 6));
    EXPECT_TRUE(shows(8, 124, glyph(191), 7, 6));
    EXPECT_TRUE(shows(20, 5, glyph(179), 0, 6));
    EXPECT_TRUE(shows(20, 124, glyph(179), 7, 6));
    EXPECT_TRUE(shows(37, 5, glyph(192), 0, 6));
    EXPECT_TRUE(shows(37, 6, hLine, 7, 6));
    EXPECT_TRUE(shows(37, 124, glyph(217), 7, 6));
    // The free interior, rows 9..36 and columns 6..123, is blank in the background colour.
    for (int64_t row : {9, 22, 36})
        EXPECT_TRUE(shows(row, 6, std::string(118, ' '), 0, 6)) << "row " << row;
    // Title and labels.
    EXPECT_TRUE(shows(7, 6, "[ Dictionary: ", 7, 6));
    EXPECT_TRUE(shows(7, 20, title, 15, 6));
    EXPECT_TRUE(shows(7, 20 + int64_t(title.size()), " ]", 7, 6));
    EXPECT_TRUE(shows(7, 22 + int64_t(title.size()), hLine, 7, 6));
    EXPECT_TRUE(shows(38, 6, "[ Keys: ", 0, 6));
    EXPECT_TRUE(shows(38, 14, "Up,Dn,PgUp,PgDn,Home,End,Enter,Esc,F3", 7, 6));
    EXPECT_TRUE(shows(38, 51, " ]", 0, 6));
    EXPECT_TRUE(shows(38, 53, hLine + hLine, 0, 6));
    EXPECT_TRUE(shows(38, 55, "[ Jump: ", 0, 6));
    EXPECT_TRUE(shows(38, 63, "ForwardToFirstLineMatchingThisText", 7, 6));
    EXPECT_TRUE(shows(38, 97, " ]", 0, 6));

    // Shadow strips: row 39 from column 5 to 126 and column 126 from row 8 to 39. The screen
    // page was blank (index 0) before, so every pixel there is now 16.
    auto darkened = [&](int64_t row, int64_t column) {
        return background(row, column) == 16 && foreground(row, column) == -1;
    };
    for (int64_t c = 5; c <= 126; ++c)
        EXPECT_TRUE(darkened(39, c)) << "row 39, column " << c;
    for (int64_t r = 8; r <= 39; ++r)
        EXPECT_TRUE(darkened(r, 126)) << "row " << r;
    EXPECT_EQ(background(39, 4), 0);
    EXPECT_EQ(background(7, 126), 0);
    EXPECT_EQ(background(39, 127), 0);
    EXPECT_EQ(background(40, 126), 0);
}

TEST_F(PanelTest, PanelDrawnTwiceLeavesTheShadowNoDarker) {
    drawDictionaryPanel(7, 4, 38, 125, "list", 6);
    const std::vector<uint8_t> once = screen();
    drawDictionaryPanel(7, 4, 38, 125, "list", 6);
    EXPECT_TRUE(screen() == once);
    EXPECT_EQ(background(39, 60), 16);
}

} // namespace
