// The text cursor and the one-line editor on the headless console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "filter/line_editor.h"
#include "panels/text_cursor.h"
#include "platform/headless/headless_platform.h"

namespace {

constexpr int64_t slash = 47;
// The filter panel's field: row 5 from column 5, 101 cells.
constexpr int64_t fieldRow = 5, fieldColumn = 5, fieldWidth = 101;

const std::string homeKey{'\0', char(console::scan::Home)};
const std::string endKey{'\0', char(console::scan::End)};
const std::string leftKey{'\0', char(console::scan::Left)};
const std::string rightKey{'\0', char(console::scan::Right)};
const std::string delKey{'\0', char(console::scan::Del)};
const std::string insertKey{'\0', char(console::scan::Insert)};
const std::string f1Key{'\0', char(59)};
const std::string f3Key{'\0', char(console::scan::F3)};

struct Screen {
    console::HeadlessPlatform p{1920};
    int32_t page = 0;
    Screen() {
        console::bind(p);
        page = console::newPage(1216, 640);
        console::showPage(page);
    }
    std::vector<uint8_t> pixels() const {
        const uint8_t* px = console::pagePixels(page);
        return {px, px + 1216 * 640};
    }
    uint8_t at(int64_t x, int64_t y) const { return console::pagePixels(page)[y * 1216 + x]; }
};

// Presses and releases each key, one every 0.1 s from `at`; returns the time after the last.
// '/' is only pressed.
double scriptKeys(console::HeadlessPlatform& p, double at, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        if (key == "/") {
            p.pressAt(at, slash, key); // held on: its release would end editing
        } else if (key.size() == 2 && key[0] == '\0') {
            p.tapExtendedAt(at, static_cast<unsigned char>(key[1]));
        } else {
            // A lone zero byte comes from no real key; any code other than '/' carries it.
            const int64_t code = key[0] == '\0' ? 1 : static_cast<unsigned char>(key[0]);
            p.pressAt(at, code, key);
            p.releaseAt(at + 0.05, code);
        }
        at += 0.1;
    }
    return at;
}

void tapSlash(console::HeadlessPlatform& p, double at, double hold = 0.1) {
    p.pressAt(at, slash, "/");
    p.releaseAt(at + hold, slash);
}

// ---- Text cursor ----

TEST(TextCursor, HiddenOnlyMovesThePrintPosition) {
    Screen s;
    const auto before = s.pixels();
    placeCursor(7, 9, 0);
    EXPECT_EQ(console::cursorRow(), 7);
    EXPECT_EQ(console::cursorColumn(), 9);
    EXPECT_EQ(s.pixels(), before);
}

TEST(TextCursor, BoxOutlinesTheCellInTheColourOfTheSecond) {
    struct Case {
        int hour, minute, second;
        double later; // seconds the clock runs on before the box is drawn
        uint8_t colour;
    };
    const Case cases[] = {
        {12, 0, 0, 0.0, 9},   // even second
        {12, 0, 1, 0.0, 7},   // odd second
        {12, 0, 0, 1.5, 7},   // the clock moved on into an odd second
        {23, 59, 59, 1.0, 9}, // midnight: the seconds start again at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hour << ':' << c.minute << ':' << c.second << " +" << c.later);
        Screen s;
        s.p.start = {2026, 12, 15, c.hour, c.minute, c.second};
        if (c.later > 0) console::pause(c.later);
        // Cell (2, 3) of 8 x 16 pixels spans (16, 16) to (23, 31).
        placeCursor(2, 3, 1);
        EXPECT_EQ(console::cursorRow(), 2);
        EXPECT_EQ(console::cursorColumn(), 3);
        for (int x = 16; x <= 23; ++x) {
            EXPECT_EQ(s.at(x, 16), c.colour) << "top x=" << x;
            EXPECT_EQ(s.at(x, 31), c.colour) << "bottom x=" << x;
        }
        for (int y = 16; y <= 31; ++y) {
            EXPECT_EQ(s.at(16, y), c.colour) << "left y=" << y;
            EXPECT_EQ(s.at(23, y), c.colour) << "right y=" << y;
        }
        // Only the ring: the inside and the neighbouring cells stay as they were.
        EXPECT_EQ(s.at(17, 17), 0);
        EXPECT_EQ(s.at(22, 30), 0);
        EXPECT_EQ(s.at(15, 16), 0);
        EXPECT_EQ(s.at(24, 31), 0);
        EXPECT_EQ(s.at(16, 15), 0);
        EXPECT_EQ(s.at(23, 32), 0);
    }
}

// ---- Line editor: the key table ----

struct KeyCase {
    const char* name;
    std::string before; // editBuffer when the field opens
    std::vector<std::string> keys;
    std::string after;
    int64_t cursor; // screen column of the cursor when editing ends
};

// Edits c.before with c.keys, then the release of '/': the text and the cursor's column after.
void checkKeyCase(const KeyCase& c) {
    SCOPED_TRACE(c.name);
    Screen s;
    std::string editBuffer = c.before;
    tapSlash(s.p, scriptKeys(s.p, 0.1, c.keys) + 0.1);
    EXPECT_EQ(editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500), c.after);
    EXPECT_EQ(editBuffer, c.after);
    EXPECT_EQ(console::cursorColumn(), c.cursor);
}

TEST(LineEditor, KeyTable) {
    const std::string x99(99, 'x'), x100(100, 'x');
    const KeyCase cases[] = {
        {"reopened field: cursor on the first cell, typing goes in front", "old", {"n"}, "nold", 6},
        {"insert at the cursor", "", {"a", "b", "c", leftKey, leftKey, "X"}, "aXbc", 7},
        {"the field takes width - 1 characters", x99, {endKey, "y", "z"}, x99 + "y", 105},
        {"a full field ignores printable keys anywhere", x100, {"z", endKey, "z"}, x100, 105},
        {"right reaches the cell after the text of a full field, no further",
         x100,
         {endKey, leftKey, rightKey, rightKey, rightKey},
         x100,
         105},
        {"right stops after the last character",
         "abc",
         {rightKey, rightKey, rightKey, rightKey},
         "abc",
         8},
        {"left stops on the first cell", "abc", {rightKey, leftKey, leftKey, leftKey}, "abc", 5},
        {"home and end", "abcd", {endKey, leftKey, homeKey, rightKey}, "abcd", 6},
        {"del after the last character changes nothing", "abc", {endKey, delKey}, "abc", 8},
        {"del removes the character at the cursor", "abc", {rightKey, delKey}, "ac", 6},
        {"del on an empty field", "", {delKey}, "", 5},
        {"backspace on the first cell changes nothing", "abc", {"\b"}, "abc", 5},
        {"backspace removes the character before the cursor",
         "abc",
         {endKey, leftKey, "\b"},
         "ac",
         6},
        {"esc empties the field and editing goes on", "abc", {endKey, "\x1b", "d"}, "d", 6},
        {"keys outside the table do nothing",
         "abc",
         {rightKey, "\r", "\t", insertKey, f1Key, f3Key, std::string(1, '\0'), "\x7f", "\xc8",
          "\x01", "\x1f"},
         "abc",
         6},
        {"a typed '/' is never entered", "", {"a", "/", "b", "/"}, "ab", 7},
        {"spaces are kept as typed", "", {" ", "a", " "}, " a ", 8},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        std::string editBuffer = c.before;
        tapSlash(s.p, scriptKeys(s.p, 0.1, c.keys) + 0.1);
        const std::string text = editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(editBuffer, c.after);
        EXPECT_EQ(console::cursorRow(), fieldRow);
        EXPECT_EQ(console::cursorColumn(), c.cursor);
    }
}

TEST(LineEditor, CharactersBeyondAsciiTakeOneCellEach) {
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC"; // 2 and 3 bytes
    std::string euro99, e100;
    for (int i = 0; i < 99; ++i)
        euro99 += euro;
    for (int i = 0; i < 100; ++i)
        e100 += e;
    const KeyCase cases[] = {
        {"typed as one character each", "", {e, "t", "u", euro}, e + "tu" + euro, 9},
        {"inserted between characters", "", {"a", euro, "b", leftKey, e}, "a" + euro + e + "b", 8},
        {"backspace removes the whole character before the cursor", "", {e, euro, "\b"}, e, 6},
        {"del removes the whole character at the cursor",
         e + euro + "x",
         {rightKey, delKey},
         e + "x",
         6},
        {"cursor keys move by character",
         e + euro,
         {endKey, leftKey, "a", homeKey, rightKey, rightKey, rightKey, rightKey},
         e + "a" + euro,
         8},
        {"the cap counts characters, not bytes", euro99, {endKey, e, "z", euro}, euro99 + e, 105},
        {"a full field of two-byte characters takes nothing more",
         e100,
         {"z", endKey, euro, "\b", e},
         e100,
         105},
        {"bytes that are no single printable character do nothing",
         "ab",
         {rightKey, "\xC2\x85", "\xA9", "\xC0\xAF", "\xE2\x82", e + e, "\xED\xA0\x80"},
         "ab",
         6},
    };
    for (const KeyCase& c : cases)
        checkKeyCase(c);
}

// East Asian wide characters take two cells, as in a terminal: the cursor moves over one as one
// character, and the field holds as many characters as fit in its width - 1 cells.
TEST(LineEditor, AWideCharacterTakesTwoCellsAndIsEditedAsOne) {
    const std::string ni = "\xE6\x97\xA5", hon = "\xE6\x9C\xAC"; // U+65E5, U+672C
    const std::string x98(98, 'x'), x99(99, 'x');
    const KeyCase cases[] = {
        {"typed: two cells each, the cursor after them", "", {ni, hon}, ni + hon, 9},
        {"left moves over a wide character as one", "", {ni, hon, leftKey}, ni + hon, 7},
        {"right too", ni + hon, {rightKey}, ni + hon, 7},
        {"end stands after the last one", ni + hon + "e", {endKey}, ni + hon + "e", 10},
        {"inserted between narrow characters", "", {"a", "b", leftKey, ni}, "a" + ni + "b", 8},
        {"backspace removes the whole wide character", "", {ni, hon, "\b"}, ni, 7},
        {"del removes the wide character at the cursor",
         ni + hon + "x",
         {rightKey, delKey},
         ni + "x",
         7},
        {"one that would pass the field's last free cell is refused",
         x99,
         {endKey, ni, "z"},
         x99 + "z",
         105},
        {"one that just fits is taken", x98, {endKey, ni, "z"}, x98 + ni, 105},
    };
    for (const KeyCase& c : cases)
        checkKeyCase(c);
}

// The field drawn: each wide character over two cells, the next character after them, and the
// cursor box around both cells of the wide character it stands before.
TEST(LineEditor, FieldDrawsAWideCharacterOverTwoCellsAndItsCursorBoxAroundBoth) {
    Screen s;
    std::string editBuffer = "\xE6\x97\xA5\xE6\x9C\xAC"
                             "E";
    console::setColor(7, 4);
    scriptKeys(s.p, 0.1, {rightKey}); // the cursor before the second wide character
    tapSlash(s.p, 0.3);               // within the clock's first, even second: the box is 9
    editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500);
    EXPECT_EQ(console::cursorColumn(), fieldColumn + 2);

    // The built-in font has no glyph for them: the wide box, its halves in cells 5-6 and 7-8.
    const console::Font& font = console::builtinFont();
    const uint32_t cells[] = {console::widePlaceholderGlyph,
                              console::widePlaceholderGlyph + 1,
                              console::widePlaceholderGlyph,
                              console::widePlaceholderGlyph + 1,
                              'E',
                              ' '};
    const auto& f = s.p.lastFrame;
    const int y0 = int(fieldRow - 1) * 16, y1 = y0 + 15;
    const int boxX0 = int(fieldColumn + 1) * 8, boxX1 = boxX0 + 15; // cells 7 and 8
    for (size_t i = 0; i < std::size(cells); ++i)
        for (int y = y0; y <= y1; ++y)
            for (int dx = 0; dx < 8; ++dx) {
                const int x = int(fieldColumn - 1 + int64_t(i)) * 8 + dx;
                const bool ring =
                    x >= boxX0 && x <= boxX1 && (x == boxX0 || x == boxX1 || y == y0 || y == y1);
                const bool ink = (font.row(cells[i], y - y0) >> (7 - dx)) & 1;
                ASSERT_EQ(f.indexAt(x, y), ring  ? 9
                                           : ink ? 7
                                                 : 4)
                    << "cell " << fieldColumn + int64_t(i) << " pixel " << dx << ',' << y - y0;
            }
    // The wide box is one box over both cells: open between them, closed at its outer sides.
    const int middle = 8;
    EXPECT_EQ(font.row(console::widePlaceholderGlyph, middle) & 1, 0u);
    EXPECT_NE(font.row(console::widePlaceholderGlyph, middle) & 0x40, 0u);
    EXPECT_NE(font.row(console::widePlaceholderGlyph + 1, middle) & 0x02, 0u);
    EXPECT_NE(font.row(console::widePlaceholderGlyph, 2) & 1, 0u); // its top line runs on
}

// ---- Line editor: how editing ends ----

TEST(LineEditor, EndsOnlyOnAReleaseOfSlashThatStaysUp) {
    struct Script {
        const char* name;
        void (*keys)(console::HeadlessPlatform&);
        std::string text;
        int64_t cursor;
    };
    const Script scripts[] = {
        {"held again during the drain: back to editing, text and cursor kept",
         [](console::HeadlessPlatform& p) {
             scriptKeys(p, 0.1, {"a", "b", leftKey});
             // Passes run on a 1/30 s grid: the release is taken by the pass near 1.033 s and
             // the drain's reads run for some hundredths after it, when '/' goes down again.
             tapSlash(p, 0.91);
             p.pressAt(1.045, slash, "/");
             scriptKeys(p, 1.3, {"c"});
             p.releaseAt(1.6, slash);
         },
         "acb", 7},
        {"held again before its release is taken: that release is dropped",
         [](console::HeadlessPlatform& p) {
             scriptKeys(p, 0.1, {"a"});
             p.pressAt(0.5, slash, "/");
             p.releaseAt(0.505, slash);
             p.pressAt(0.51, slash, "/");
             // Queued behind the dropped release; a drain would have thrown it away.
             scriptKeys(p, 0.52, {"b"});
             p.releaseAt(1.2, slash);
         },
         "ab", 7},
        {"released before the field opened: that release ends it",
         [](console::HeadlessPlatform& p) {
             scriptKeys(p, 0, {"p"});
             p.pressAt(0.05, slash, "/");
             p.releaseAt(0.06, slash);
             scriptKeys(p, 0.2, {"q"});
             tapSlash(p, 0.6);
         },
         "p", 6},
    };
    for (const Script& sc : scripts) {
        SCOPED_TRACE(sc.name);
        Screen s;
        std::string editBuffer;
        sc.keys(s.p);
        EXPECT_EQ(editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500), sc.text);
        EXPECT_EQ(console::cursorColumn(), sc.cursor);
    }
}

TEST(LineEditor, FieldShowsTheTextAndTheCursorBox) {
    // ASCII as print draws it; beyond ASCII one cell a character, as the browser's rows.
    for (const std::string kept : {"kept", "\xC3\xA9tude \xE2\x82\xAC"}) {
        SCOPED_TRACE(kept);
        Screen s;
        std::string editBuffer = kept;
        console::setColor(7, 4);
        tapSlash(s.p, 0.2); // within the clock's first, even second: the box is 9
        editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500);

        // The same text printed on a page of its own, cell for cell as the field should show it.
        const int32_t reference = console::newPage(1216, 640);
        console::setDrawPage(reference);
        console::setColor(7, 4);
        console::locate(fieldRow, fieldColumn);
        console::printUtf8(kept);
        const int64_t rest = fieldColumn + fieldWidth - console::cursorColumn();
        console::print(std::string(size_t(rest), ' '));
        const uint8_t* want = console::pagePixels(reference);

        const auto& f = s.p.lastFrame;
        const int x0 = int(fieldColumn - 1) * 8, y0 = int(fieldRow - 1) * 16;
        const int x1 = int(fieldColumn + fieldWidth - 1) * 8 - 1, y1 = y0 + 15;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const bool ring = x < x0 + 8 && (x == x0 || x == x0 + 7 || y == y0 || y == y1);
                ASSERT_EQ(f.indexAt(x, y), ring ? 9 : want[y * 1216 + x]) << x << ',' << y;
            }
    }
}

// ---- The '/' handshake before the panel opens ----

TEST(AwaitSlashRelease, ReturnsOnlyAfterAReleaseThatStaysUp) {
    struct Case {
        const char* name;
        void (*keys)(console::HeadlessPlatform&);
        double notBefore; // virtual time of the release that counts
    };
    const Case cases[] = {
        {"held at the call, released later",
         [](console::HeadlessPlatform& p) {
             p.pressAt(0, slash, "/");
             p.releaseAt(0.5, slash);
         },
         0.5},
        {"pressed again during the drain: waits for that release",
         [](console::HeadlessPlatform& p) {
             p.pressAt(0, slash, "/");
             p.releaseAt(0.5, slash);
             p.pressAt(0.51, slash, "/");
             p.releaseAt(0.9, slash);
         },
         0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        c.keys(s.p);
        awaitSlashRelease();
        EXPECT_GE(s.p.now(), c.notBefore);
        EXPECT_FALSE(console::keyDown(slash));
    }
}

// A release of '/' that came before the call (the main loop read the typed '/' late) counts, and
// the keys typed after '/' stay queued: they are the field's first letters.
TEST(AwaitSlashRelease, KeepsTheKeysTypedAfterSlash) {
    Screen s;
    s.p.pressAt(0, slash, "/");
    s.p.pressAt(0.01, 'h', "h"); // pressed before '/' is up
    s.p.releaseAt(0.02, slash);
    s.p.releaseAt(0.03, 'h');
    s.p.tapAt(0.04, 'i');
    tapSlash(s.p, 2.0);
    console::pause(0.1);
    EXPECT_EQ(console::readKey(), "/"); // what the main loop reads
    awaitSlashRelease();
    EXPECT_LT(s.p.now(), 1.0) << "waited for another release";
    std::string editBuffer;
    EXPECT_EQ(editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500), "hi");
}

// However fast keys come, and however they overlap, every one arrives in the field in order.
TEST(LineEditor, KeepsEveryKeyOfAFastTypist) {
    Screen s;
    std::string want;
    double at = 0.1;
    for (int i = 0; i < 300; ++i) {
        const char c = char('a' + i % 26);
        want += c;
        s.p.pressAt(at, c, std::string(1, c));
        s.p.releaseAt(at + 0.012, c); // held past the next key's press
        at += 0.004;
    }
    want.resize(100); // the field's cap
    tapSlash(s.p, at + 0.01);
    s.p.tapAt(at + 0.2, 'z'); // after the release: for what comes next
    std::string editBuffer;
    EXPECT_EQ(editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500), want);
    console::pause(0.3);
    EXPECT_EQ(console::readKey(), "z");
}

// Ctrl+V: the clipboard's first line goes in at the cursor, as far as the field's 100 cells take
// it (a wide character two), control characters and stray bytes left out; the keys after Ctrl+V
// follow its text. A paste that never comes is given up after half a second.
TEST(LineEditor, CtrlVPastesTheClipboardsFirstLine) {
    struct PasteCase {
        const char* name;
        std::string clipboard, primary;
        bool answered;
        std::string before;
        std::vector<std::string> keys;
        std::string after;
        int64_t cursor;
    };
    const std::string ctrlV = "\x16", x95(95, 'x'), x98(98, 'x');
    const PasteCase cases[] = {
        {"at the cursor, the keys after it behind",
         "bc",
         "",
         true,
         "ad",
         {rightKey, ctrlV, "y"},
         "abcyd",
         9},
        {"control characters dropped, the first line only",
         "\r\n\ta\x01"
         "b\x7f\xc2\x85"
         "c\xff\xc3\xa9\r\nsecond",
         "",
         true,
         "",
         {ctrlV},
         "abc\xc3\xa9",
         9},
        {"cut at the field's 100 cells",
         "abcdefgh",
         "",
         true,
         x95,
         {endKey, ctrlV, "z"},
         x95 + "abcde",
         105},
        {"a wide character that does not fit ends the paste",
         "a\xe6\xbc\xa2"
         "b",
         "",
         true,
         x98,
         {endKey, ctrlV},
         x98 + "a",
         104},
        {"a wide character takes two cells",
         "\xe6\xbc\xa2"
         "b",
         "",
         true,
         "",
         {ctrlV},
         "\xe6\xbc\xa2"
         "b",
         8},
        {"'/' is pasted like any character", "and/or", "", true, "", {ctrlV}, "and/or", 11},
        {"an empty clipboard: the primary selection", "", "p", true, "", {ctrlV}, "p", 6},
        {"nothing to paste", "", "", true, "a", {ctrlV, "b"}, "ba", 6},
        {"a paste that never comes: the keys after it still count",
         "q",
         "",
         false,
         "",
         {ctrlV, "b"},
         "b",
         6},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.p.clipboard = c.clipboard;
        s.p.primarySelection = c.primary;
        s.p.pasteAnswered = c.answered;
        std::string editBuffer = c.before;
        tapSlash(s.p, scriptKeys(s.p, 0.1, c.keys) + 0.1);
        EXPECT_EQ(editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500), c.after);
        EXPECT_EQ(console::cursorColumn(), c.cursor);
    }
}

} // namespace
