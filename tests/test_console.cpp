// The console core over the headless backend: pages, text, keys, timing, tones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "console/codepage437.h"
#include "console/console.h"
#include "console/font.h"
#include "console/tones.h"
#include "platform/headless/headless_platform.h"

using namespace console;

namespace {

struct ConsoleTest : ::testing::Test {
    HeadlessPlatform platform{1920};
    void SetUp() override { bind(platform); }
    // Colour index of the first pixel of a text cell (its background when the glyph is blank
    // there) and whether any pixel of the cell has the given index.
    static int cellCorner(int32_t page, int row, int col) {
        return pagePixels(page)[size_t((row - 1) * 16) * pageWidth(page) + (col - 1) * 8];
    }
    static bool cellHas(int32_t page, int row, int col, int index) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (pagePixels(
                        page)[size_t((row - 1) * 16 + y) * pageWidth(page) + (col - 1) * 8 + x] ==
                    index)
                    return true;
        return false;
    }
};

TEST_F(ConsoleTest, PrintWrapsEndsLinesAndScrolls) {
    int32_t p = newPage(80, 48); // 10 x 3 cells
    setDrawPage(p);
    setColor(7, 1);
    print("abcdefgh"); // fits row 1, columns 1-8
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 9);
    print("xyz"); // does not fit the rest of the line: starts on the next
    EXPECT_EQ(cursorRow(), 2);
    EXPECT_EQ(cursorColumn(), 4);
    EXPECT_EQ(cellCorner(p, 1, 9), 0) << "columns 9-10 of row 1 stay untouched";

    locate(1, 1);
    print("0123456789"); // exactly fills the row: no wrap without endLine
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 11);
    print("", true);
    EXPECT_EQ(cursorRow(), 2);
    EXPECT_EQ(cursorColumn(), 1);

    // A text longer than a row starts at column 1 and runs on into the next row.
    locate(2, 1);
    print("ABCDEFGHIJKL");
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_EQ(cursorColumn(), 3);

    // endLine on the last row scrolls the page up one row, the new row in the background colour.
    setColor(7, 2);
    locate(3, 1);
    print("Q", true);
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_EQ(cellCorner(p, 2, 1), 2) << "row 3 moved up to row 2";
    EXPECT_EQ(cellCorner(p, 3, 5), 2) << "the fresh last row is cleared in the background";
    EXPECT_EQ(cellCorner(p, 1, 10), 1) << "row 2 moved up to row 1";
}

TEST_F(ConsoleTest, CoordinatesOffThePageAreIgnored) {
    int32_t p = newPage(16, 16);
    setDrawPage(p);
    std::vector<uint8_t> before(pagePixels(p), pagePixels(p) + 256);
    setPixel(-1, 0, 5);
    setPixel(16, 3, 5);
    setPixel(3, 16, 5);
    drawBox(-5, -5, -1, -1, 5);
    locate(0, 1);
    print("x");
    locate(5, 1);
    print("x");
    copyRect(p, p, 100, 100, 200, 200);
    EXPECT_EQ(before, std::vector<uint8_t>(pagePixels(p), pagePixels(p) + 256));
    showPage(p);
    EXPECT_EQ(pixelColour(-1, 0), -1);
    EXPECT_EQ(pixelColour(16, 0), -1);
    EXPECT_EQ(pixelColour(0, 0), 0);
}

TEST_F(ConsoleTest, PixelsBoxesCopiesAndRemap) {
    int32_t a = newPage(20, 10), b = newPage(8, 4);
    setDrawPage(a);
    drawBox(5, 2, 2, 4, 9); // corners in any order
    showPage(a);
    EXPECT_EQ(pixelColour(2, 2), 9);
    EXPECT_EQ(pixelColour(5, 4), 9);
    EXPECT_EQ(pixelColour(3, 3), 0) << "a box is an outline";
    copyRect(a, b, 2, 2, 5, 4);
    showPage(b);
    EXPECT_EQ(pixelColour(0, 0), 9);
    EXPECT_EQ(pixelColour(3, 2), 9);
    EXPECT_EQ(pixelColour(1, 1), 0);
    EXPECT_EQ(pixelColour(4, 0), 0) << "nothing lands right of the copied width";

    uint8_t shade[256];
    for (int i = 0; i < 256; ++i)
        shade[i] = uint8_t(i < 16 ? i + 16 : i);
    setPixel(7, 3, 40);
    remapRect(0, 0, 100, 100, shade);
    EXPECT_EQ(pixelColour(0, 0), 25);
    EXPECT_EQ(pixelColour(1, 1), 16);
    EXPECT_EQ(pixelColour(7, 3), 40);
    remapRect(0, 0, 100, 100, shade);
    EXPECT_EQ(pixelColour(0, 0), 25) << "already dimmed pixels stay as they are";
}

TEST_F(ConsoleTest, PaletteAndColourParts) {
    int32_t p = newPage(8, 8);
    showPage(p);
    EXPECT_EQ(rgb(300, -4, 128), 0xFFFF0080u);
    setPaletteColour(3, rgb(0, 158, 158));
    EXPECT_EQ(paletteColour(3), 0xFF009E9Eu);
    EXPECT_EQ(red(paletteColour(3)), 0);
    EXPECT_EQ(green(paletteColour(3)), 158);
    EXPECT_EQ(blue(paletteColour(3)), 158);
    setPaletteColour(256, 0); // outside the palette: ignored
    EXPECT_EQ(paletteColour(256), 0u);
}

TEST_F(ConsoleTest, PresentsByItselfUntilTheFirstDisplayAndSkipsUnchangedPages) {
    int32_t p = newPage(32, 32);
    showPage(p);
    setColor(7, 1);
    print("ab");
    pause(0.05);
    EXPECT_EQ(platform.lastFrame.indexAt(0, 0), 1) << "followed the page before any display";
    display();
    long presents = platform.presentCount;
    setColor(7, 2);
    locate(1, 1);
    print("ab");
    pause(0.05);
    EXPECT_EQ(platform.presentCount, presents) << "after display only display presents";
    display();
    EXPECT_EQ(platform.presentCount, presents + 1);
    EXPECT_EQ(platform.lastFrame.indexAt(0, 0), 2);
    locate(1, 1);
    print("ab"); // the same text in the same colours changes nothing
    display();
    EXPECT_EQ(platform.presentCount, presents + 1);
}

TEST_F(ConsoleTest, KeyQueuesKeepTheirCapacitiesAndOrder) {
    for (int i = 0; i < 9000; ++i)
        platform.pressAt(0, 'a' + i % 26, std::string(1, char('a' + i % 26)));
    for (int i = 0; i < 9000; ++i)
        platform.releaseAt(0.5, 1000 + i);
    pause(1);
    std::string typed;
    for (std::string k = readKey(); !k.empty(); k = readKey())
        typed += k;
    // However fast keys come, the first 8191 typed keys wait their turn, in order.
    ASSERT_EQ(typed.size(), 8191u) << "8191 kept, newer dropped";
    EXPECT_EQ(typed.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
    EXPECT_EQ(typed.substr(8190), std::string(1, char('a' + 8190 % 26)));
    // 9000 presses and 9000 releases went in; the 8191 newest stay.
    int64_t first = keyHit();
    EXPECT_EQ(first, -(1000 + (9000 + 9000 - 8191 - 9000)));
    int count = 1;
    while (keyHit() != 0)
        ++count;
    EXPECT_EQ(count, 8191);
}

// A reader of both queues sees each typed key after the press that typed it and before the
// events that came later: keys typed after a release stay queued until it is taken.
TEST_F(ConsoleTest, TypedKeysTakenInOrderWithKeyEvents) {
    platform.pressAt(0, 'a', "a");
    platform.releaseAt(0, 'a');
    platform.pressAt(0, '/', "/");
    platform.releaseAt(0, '/');
    platform.pressAt(0, 'b', "b");
    pause(0.1);
    EXPECT_EQ(readKeyBeforeNextEvent(), "") << "'a' came after its press, not yet taken";
    EXPECT_EQ(keyHit(), 'a');
    EXPECT_EQ(readKeyBeforeNextEvent(), "a");
    EXPECT_EQ(readKeyBeforeNextEvent(), "");
    EXPECT_EQ(keyHit(), -'a');
    EXPECT_EQ(keyHit(), '/');
    EXPECT_EQ(readKeyBeforeNextEvent(), "/");
    EXPECT_EQ(keyHit(), -'/');
    EXPECT_EQ(readKeyBeforeNextEvent(), "") << "'b' waits for its press to be taken";
    EXPECT_EQ(readKey(), "b") << "readKey takes the next typed key whatever the events";
    // Events emptied by clearKeys or dropped from a full queue count as taken.
    platform.pressAt(0.2, 'c', "c");
    pause(0.1);
    clearKeys();
    platform.pressAt(0.3, 'd', "d");
    pause(0.1);
    while (keyHit() != 0) {
    }
    EXPECT_EQ(readKeyBeforeNextEvent(), "d");
}

TEST_F(ConsoleTest, HeldKeysAndWaitForKeyPressIgnoresQueuedKeys) {
    platform.pressAt(0, 27, "\x1b");
    platform.releaseAt(1, 27);
    platform.pressAt(3, 'x', "x");
    pause(0.5);
    EXPECT_TRUE(keyDown(27));
    waitForKeyPress(); // the Esc press is already queued: only the press at 3 s ends the wait
    EXPECT_GE(platform.now(), 3.0);
    EXPECT_FALSE(keyDown(27));
    clearKeys();
    EXPECT_EQ(readKey(), "");
    EXPECT_EQ(keyHit(), 0);
}

TEST_F(ConsoleTest, LimitRateCapsPassesPerSecond) {
    platform.callAt(10, [] {});
    int passes = 0;
    while (platform.now() < 1.0) {
        limitRate(509);
        ++passes;
    }
    EXPECT_NEAR(passes, 509, 2);
}

TEST(Tones, ParsedFrequenciesAndLengths) {
    struct Case {
        const char* text;
        std::vector<double> hz;
        double seconds; // each note's whole length
    };
    const Case cases[] = {
        {"o3a", {440.0}, 0.5},                                // A of octave 3, quarter at 120
        {"O3L16V32g-g-<<d+", {369.99, 369.99, 77.78}, 0.125}, // flats, sharps, octave down
        {"v20o2l20geb", {196.0, 164.81, 246.94}, 0.1},
        {"o4c", {523.25}, 0.5},
        {"O3C#8", {277.18}, 0.25},
    };
    for (const Case& c : cases) {
        auto tones = parseTones(c.text);
        ASSERT_EQ(tones.size(), c.hz.size()) << c.text;
        for (size_t i = 0; i < tones.size(); ++i) {
            EXPECT_NEAR(tones[i].frequency, c.hz[i], 0.01) << c.text;
            EXPECT_DOUBLE_EQ(tones[i].seconds, c.seconds) << c.text;
        }
    }
}

TEST(Tones, OddInputIsSkippedAndBounded) {
    EXPECT_TRUE(parseTones("zz!!99").empty());
    EXPECT_EQ(parseTones("L0a").front().seconds, 2.0) << "length clamps to 1";
    double total = 0;
    for (const Tone& t : parseTones(std::string(100000, 'a') + "L1T32"))
        total += t.seconds;
    EXPECT_LE(total, longestToneString + 1);
    auto pcm = renderTones(parseTones("o3l4a"), 44100);
    EXPECT_EQ(pcm.size(), 22050u);
}

TEST_F(ConsoleTest, PlayTonesRecordsAndTakesItsTime) {
    playTones("v20o2l20geb");
    ASSERT_EQ(platform.tones.size(), 3u);
    EXPECT_NEAR(platform.now(), 0.3, 1e-9);
}

TEST(Fonts, BuiltInFontAndCodePage) {
    const Font& f = builtinFont();
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 16);
    int inkA = 0, inkSpace = 0;
    for (int y = 0; y < 16; ++y) {
        inkA += __builtin_popcountll(f.row('A', y));
        inkSpace += __builtin_popcountll(f.row(' ', y));
    }
    EXPECT_GT(inkA, 10);
    EXPECT_EQ(inkSpace, 0);
    // The frame glyphs the panels use join edge to edge.
    EXPECT_EQ(f.row(196, 7) | f.row(196, 8), 0xFFu);
    EXPECT_EQ(codepage437ToUnicode(218), U'\u250C');
    EXPECT_EQ(codepage437ToUnicode(179), U'\u2502');
    EXPECT_EQ(codepage437ToUnicode(1), U'\u263A');
    EXPECT_EQ(codepage437ToUnicode(255), U'\u00A0');
}

TEST_F(ConsoleTest, UnusableFontFilesGiveNoHandle) {
    EXPECT_LE(loadFont("/nonexistent/font.ttf", 16, "MONOSPACE"), 0);
    std::string bogus = testing::TempDir() + "/not-a-font.ttf";
    std::ofstream(bogus) << "this is not a font";
    EXPECT_LE(loadFont(bogus, 16, "MONOSPACE"), 0);
    std::remove(bogus.c_str());
    EXPECT_GT(loadFont("/usr/share/fonts/opentype/unifont/unifont.otf", 32, "MONOSPACE"), 0);
}

} // namespace
