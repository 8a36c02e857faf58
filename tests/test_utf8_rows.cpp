// Entry texts that are not ASCII: a UTF-8 character takes one cell (two for an East Asian wide one)
// and shows its own glyph, bytes that form no character are drawn one by one as before, and the
// corpus names stay in their column.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "browse/view/browse_state.h"
#include "browse/view/browser.h"
#include "browse/view/entry_row.h"
#include "console/font.h"
#include "page_cells.h"
#include "shell/startup.h"
#include "text/utf8.h"
#include "wordlist/list/character_columns.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

using console::placeholderGlyph;
using console::widePlaceholderGlyph;

// Whether the cell shows exactly this glyph of the built-in font, in these colours.
::testing::AssertionResult cellShowsGlyph(int64_t row, int64_t column, uint32_t glyph, int fore,
                                          int back) {
    const console::Font& f = console::builtinFont();
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int want = (f.row(glyph, y) >> (f.width - 1 - x)) & 1 ? fore : back;
            const int got =
                page_cells::pixelAt((column - 1) * f.width + x, (row - 1) * f.height + y);
            if (got != want)
                return ::testing::AssertionFailure()
                       << "cell (" << row << ", " << column << ") is not glyph " << glyph
                       << " at pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    std::string word;            // bytes 15 on of the line
    std::vector<uint32_t> cells; // the glyphs the word is drawn with, one a cell
};

TEST(Utf8Rows, EachCharacterTakesItsCellsAndTheNamesStayInTheirColumn) {
    const Case cases[] = {
        {"ASCII", "zebra", {'z', 'e', 'b', 'r', 'a'}},
        {"2-byte character", "\xC3\xA9tude", {130, 't', 'u', 'd', 'e'}},
        {"3-byte character",
         "\xE2\x88\x9E"
         "x",
         {236, 'x'}},
        {"4-byte character",
         "\xF0\x9D\x84\x9E"
         "a",
         {placeholderGlyph, 'a'}},
        {"character without a glyph",
         "\xE2\x82\xAC"
         "5",
         {placeholderGlyph, '5'}},
        {"wide characters without a glyph: a box over two cells each",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "E7",
         {widePlaceholderGlyph, widePlaceholderGlyph + 1, widePlaceholderGlyph,
          widePlaceholderGlyph + 1, 'E', '7'}},
        {"a wide character of four bytes",
         "\xF0\xA0\x80\x8Bz",
         {widePlaceholderGlyph, widePlaceholderGlyph + 1, 'z'}},
        {"broken sequence", "caf\xC3(", {'c', 'a', 'f', 0xC3, '('}},
        {"overlong form", "\xC0\xAFz", {0xC0, 0xAF, 'z'}},
        {"a sequence cut short", "ab\xE2\x88", {'a', 'b', 0xE2, 0x88}},
    };
    WordlistTestDir dir;
    startUp();
    std::string list;
    for (const Case& c : cases)
        list += "AHD           " + c.word + "\n";
    writeFile(wordlistName, list);
    dir.platform.pressAt(1.5, 27, "\x1b");
    dir.platform.releaseAt(1.8, 27);
    runBrowser("", 500); // entry 1 is current, on row 9; the others in 0 on 6

    const std::string name = std::string(corpusNameFor("AHD")).substr(0, 118 - 45);
    int64_t row = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fore = row == 9 ? 6 : 0, back = row == 9 ? 0 : 6;
        EXPECT_TRUE(page_cells::shows(row, 6, "AHD           ", fore, back));
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_TRUE(cellShowsGlyph(row, 20 + int64_t(i), c.cells[i], fore, back));
        // Blank up to the name, which begins in column 51 as on every row, and ends in 123.
        const int64_t afterWord = 20 + int64_t(c.cells.size());
        EXPECT_TRUE(page_cells::shows(row, afterWord, std::string(size_t(51 - afterWord), ' '),
                                      fore, back));
        EXPECT_TRUE(page_cells::shows(row, 51, name, fore, back));
        EXPECT_TRUE(page_cells::shows(row, 124, std::string(1, char(179)), 7, 6));
        ++row;
    }
}

TEST(Utf8Rows, ColumnsAreKeptByPaddingWhatTheCharactersSave) {
    EXPECT_EQ(inByteColumns("zebra"), "zebra");
    EXPECT_EQ(inByteColumns("\xC3\xA9tude"), "\xC3\xA9tude ");
    EXPECT_EQ(inByteColumns("\xF0\x9D\x84\x9E"), "\xF0\x9D\x84\x9E   ");
    EXPECT_EQ(inByteColumns("caf\xC3("), "caf\xC3(");
    // A wide character takes two of its three or four bytes' cells.
    EXPECT_EQ(inByteColumns("\xE6\x97\xA5\xE6\x9C\xAC"), "\xE6\x97\xA5\xE6\x9C\xAC  ");
    EXPECT_EQ(inByteColumns("\xF0\xA0\x80\x8B"), "\xF0\xA0\x80\x8B  ");
}

TEST(Utf8Rows, AColumnCutsBeforeAWideCharacterThatWouldPassItsEnd) {
    const std::string ni = "\xE6\x97\xA5", hon = "\xE6\x9C\xAC";
    const struct {
        const char* name;
        std::string text;
        size_t cells;
        std::string column;
    } cases[] = {
        {"two wide characters in four cells", ni + hon, 4, ni + hon},
        {"the second would take cells 3 and 4", ni + hon, 3, ni + " "},
        {"padded after them", ni + hon, 5, ni + hon + " "},
        {"after a narrow one", "a" + ni, 2, "a "},
        {"no room for even one", ni, 1, " "},
        {"ASCII cut", "abc", 2, "ab"},
        {"an accent takes one cell", "\xC3\xA9t", 2, "\xC3\xA9t"},
        {"a byte that forms no character takes one", "caf\xC3(", 4, "caf\xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "x";
        appendInCells(out, c.text, c.cells);
        EXPECT_EQ(out, "x" + c.column);
        EXPECT_EQ(utf8Cells(out), 1 + c.cells);
    }
    // A row takes the page's width whatever its corpus column holds: a code no corpus has
    // may be a wide character.
    for (const std::string& code :
         std::vector<std::string>{" AHD", " " + ni, " " + ni + hon + std::string(200, 'n')}) {
        SCOPED_TRACE(code);
        const std::string text = ni + "           " + ni + hon;
        EXPECT_EQ(utf8Cells(entryRow(text, code)), size_t(pageRowWidth));
        EXPECT_EQ(entryRow(text, code).substr(0, text.size() + 3), text + "   ");
    }
}

// Shows `page` with the distribution's Unifont set on it, white on black.
bool showWithUnifont(int32_t page) {
    console::showPage(page);
    const int32_t font =
        console::loadFont("/usr/share/fonts/opentype/unifont/unifont.otf", 16, "MONOSPACE");
    if (font <= 0) return false;
    console::setFont(font, page);
    console::setColor(15, 0);
    return true;
}

TEST(Utf8Rows, AFontFileDrawsAWideCharacterOverTwoCells) {
    console::HeadlessPlatform platform;
    console::bind(platform);
    const int32_t page = console::newPage(128, 32);
    ASSERT_TRUE(showWithUnifont(page));
    const auto cellInk = [&](int row, int column) {
        std::vector<bool> ink;
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = 0; x < 8; ++x)
                ink.push_back(console::pagePixels(page)[size_t(y * 128 + (column - 1) * 8 + x)] ==
                              15);
        return ink;
    };
    const auto inked = [](const std::vector<bool>& cell) {
        return std::count(cell.begin(), cell.end(), true);
    };
    // 'E' alone in row 2, column 5: what the neighbour of two wide characters should show.
    console::locate(2, 5);
    console::print("E");
    // U+65E5 and U+672C, then 'E': four cells, then the letter.
    console::locate(1, 1);
    console::printUtf8("\xE6\x97\xA5\xE6\x9C\xAC"
                       "E");
    EXPECT_EQ(console::cursorColumn(), 6);
    EXPECT_EQ(cellInk(1, 5), cellInk(2, 5));
    const std::vector<bool> niLeft = cellInk(1, 1), niRight = cellInk(1, 2),
                            honLeft = cellInk(1, 3), honRight = cellInk(1, 4);
    // Both halves of each glyph are drawn: the right half is no longer lost.
    for (const auto* half : {&niLeft, &niRight, &honLeft, &honRight})
        EXPECT_GT(inked(*half), 8);
    EXPECT_NE(niLeft, honLeft);
    EXPECT_NE(niRight, honRight);
    // U+65E5 is a box with a bar across it: its two sides, one in each half, run down the cells.
    int leftSide = 0, rightSide = 0;
    for (int y = 0; y < 16; ++y) {
        leftSide += std::any_of(niLeft.begin() + y * 8, niLeft.begin() + y * 8 + 4,
                                [](bool b) { return b; });
        rightSide += std::any_of(niRight.begin() + y * 8, niRight.begin() + y * 8 + 4,
                                 [](bool b) { return b; });
    }
    EXPECT_GE(leftSide, 10);
    EXPECT_GE(rightSide, 10);
}

TEST(Utf8Rows, AFontFileDrawsItsOwnGlyphForACharacterCodePage437Lacks) {
    console::HeadlessPlatform platform;
    console::bind(platform);
    const int32_t page = console::newPage(64, 16);
    ASSERT_TRUE(showWithUnifont(page));
    // The euro sign (not in code page 437, in the font), then U+E000 (in neither).
    console::locate(1, 1);
    console::printUtf8("\xE2\x82\xAC\xEE\x80\x80"
                       "e");
    EXPECT_EQ(console::cursorColumn(), 4);
    auto cellInk = [&](int column) {
        std::vector<bool> ink;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                ink.push_back(console::pagePixels(page)[size_t(y * 64 + (column - 1) * 8 + x)] ==
                              15);
        return ink;
    };
    const std::vector<bool> euro = cellInk(1), unknown = cellInk(2), letter = cellInk(3);
    EXPECT_NE(std::count(euro.begin(), euro.end(), true), 0);
    EXPECT_NE(euro, unknown);
    EXPECT_NE(euro, letter);
    // The placeholder: a box, ink on its top row and on both sides below it.
    EXPECT_TRUE(unknown[2 * 8 + 1] && unknown[2 * 8 + 6] && unknown[8 * 8 + 1] &&
                unknown[8 * 8 + 6] && !unknown[8 * 8 + 3]);
}

} // namespace
