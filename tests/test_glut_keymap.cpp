// The mapping from GLUT's key numbers to the console's key events and typed keys.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/input.h"
#include "platform/glut/glut_keymap.h"
#include "platform/headless/headless_platform.h"

using namespace console::glutkeys;

namespace {

std::string ext(int scan) {
    return std::string{'\0', char(scan)};
}

struct SpecialCase {
    int glutKey;
    int64_t code;
    std::string typed;
};

TEST(GlutKeymap, SpecialKeysBecomeScanCodes) {
    const SpecialCase cases[] = {
        {Home, 18176, ext(71)},      {End, 20224, ext(79)},      {PageUp, 18688, ext(73)},
        {PageDown, 20736, ext(81)},  {Up, 72 * 256, ext(72)},    {Down, 80 * 256, ext(80)},
        {Left, 75 * 256, ext(75)},   {Right, 77 * 256, ext(77)}, {Insert, 82 * 256, ext(82)},
        {Delete, 83 * 256, ext(83)}, {F1, 59 * 256, ext(59)},    {3, 15616, ext(61)}, // F3
        {F10, 68 * 256, ext(68)},    {F11, 133 * 256, ext(133)}, {F12, 134 * 256, ext(134)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glutKey);
        EXPECT_EQ(mapSpecial(c.glutKey), (MappedKey{c.code, c.typed}));
    }
}

TEST(GlutKeymap, ModifiersAndUnknownSpecialKeysAreNotDelivered) {
    for (int key : {NumLock, Begin, ShiftL, AltR, SuperR, 0, 13, 99, 200, -1}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(mapSpecial(key), MappedKey{});
    }
}

TEST(GlutKeymap, CharactersKeepTheirByte) {
    const std::pair<unsigned char, int64_t> cases[] = {{13, 13},  {27, 27},  {'/', 47}, {8, 8},
                                                       {'a', 97}, {'A', 65}, {' ', 32}};
    for (auto [key, code] : cases) {
        SCOPED_TRACE(int(key));
        EXPECT_EQ(mapCharacter(key), (MappedKey{code, std::string(1, char(key))}));
    }
    // GLUT hands on Latin-1 bytes: typed as UTF-8, coded by code point; C1 controls type nothing.
    EXPECT_EQ(mapCharacter(0xE9), (MappedKey{0xE9, "\xC3\xA9"}));
    EXPECT_EQ(mapCharacter(0xA0), (MappedKey{0xA0, "\xC2\xA0"}));
    EXPECT_EQ(mapCharacter(0x85), MappedKey{});
}

TEST(GlutKeymap, XKeysGiveAsciiAsGlutDoesAndEveryOtherCharacterAsUtf8) {
    struct Case {
        std::string lookedUp;
        unsigned long keysym;
        char32_t character;
        MappedKey expected;
    };
    const Case cases[] = {
        {"a", 0x61, U'a', {'a', "a"}},
        {"\x01", 0x61, U'a', {1, "\x01"}},                    // Ctrl+A, as GLUT gives it
        {"\x7f", 0xFFFF, 0, {83 * 256, ext(83)}},             // Delete
        {"\xE9", 0xE9, U'\u00E9', {0xE9, "\xC3\xA9"}},        // eacute, Latin-1 lookup
        {"", 0x1EC, U'\u011B', {0x11B, "\xC4\x9B"}},          // ecaron, a legacy keysym
        {"", 0x1000151, U'\u0151', {0x151, "\xC5\x91"}},      // a Unicode keysym
        {"", 0x10020AC, U'\u20AC', {0x20AC, "\xE2\x82\xAC"}}, // the euro sign, 3 bytes
        {"", 0xFF51, 0, mapSpecial(Left)},
        {"", 0xFF96, 0, mapSpecial(Left)}, // the keypad's Left
        {"", 0xFF9F, 0, mapSpecial(Delete)},
        {"", 0xFFC0, 0, mapSpecial(3)},     // F3
        {"", 0xFFE1, 0, MappedKey{}},       // Shift
        {"", 0xFE51, 0, MappedKey{}},       // a dead key
        {"", 0x1000085, 0x85, MappedKey{}}, // a C1 control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(mapXKey(c.lookedUp, c.keysym, c.character), c.expected);
    }
}

// X and GLUT type Ctrl+C and Ctrl+Shift+C alike (byte 3): with Shift it is a key of its own.
TEST(GlutKeymap, CtrlShiftCIsAnExtendedKeyOfItsOwn) {
    const MappedKey ctrlC{3, "\x03"};
    EXPECT_EQ(withShift(mapXKey("\x03", 0x43, U'C'), true), (MappedKey{46 * 256, ext(46)}));
    EXPECT_EQ(withShift(mapCharacter(3), true), (MappedKey{46 * 256, ext(46)}));
    EXPECT_EQ(withShift(mapXKey("\x03", 0x63, U'c'), false), ctrlC);
    EXPECT_EQ(withShift(mapXKey("\x16", 0x56, U'V'), true), (MappedKey{22, "\x16"}));
    EXPECT_EQ(withShift(mapCharacter('C'), true), (MappedKey{'C', "C"}));
}

TEST(GlutKeymap, DeleteFromTheCharacterCallbackIsTheExtendedKey) {
    EXPECT_EQ(mapCharacter(127), (MappedKey{83 * 256, ext(83)}));
    EXPECT_EQ(mapCharacter(127), mapSpecial(Delete));
    EXPECT_EQ(mapCharacter(0), MappedKey{}); // would otherwise look like an extended key
}

TEST(GlutKeymap, ShiftTwins) {
    const std::pair<int64_t, int64_t> cases[] = {{'a', 'A'}, {'Z', 'z'},  {'/', '?'},    {'?', '/'},
                                                 {'1', '!'}, {'"', '\''}, {'`', '~'},    {13, 0},
                                                 {27, 0},    {' ', 0},    {83 * 256, 0}, {-'a', 0}};
    for (auto [code, twin] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(shiftTwin(code), twin);
    }
}

TEST(GlutKeymap, ReleaseInTheOtherShiftStateFreesTheHeldKey) {
    HeldKeys held;
    held.press('d');
    // Shift went down while D was held: the release arrives as 'D'.
    EXPECT_EQ(held.release('D'), std::vector<int64_t>{'d'});
    EXPECT_FALSE(held.isHeld('d'));

    held.press('/');
    EXPECT_EQ(held.release('?'), std::vector<int64_t>{'/'});

    // Both cases held (pressed once with and once without Shift): one release frees both.
    held.press('r');
    held.press('R');
    EXPECT_EQ(held.release('r'), (std::vector<int64_t>{'r', 'R'}));
    EXPECT_FALSE(held.isHeld('R'));

    // Auto-repeated presses keep one held key; a release of a key never seen pressed (the
    // swallowed Alt+Enter press) is still delivered.
    held.press(13);
    held.press(13);
    EXPECT_EQ(held.release(13), std::vector<int64_t>{13});
    EXPECT_EQ(held.release(13), std::vector<int64_t>{13});
    EXPECT_FALSE(held.isHeld(13));
}

// A key pressed or released under Ctrl comes with another code than without it; whatever the
// modifiers did in between, the release ends the press of its own key, and the console then
// sees the key up.
TEST(GlutKeymap, ReleaseUnderOtherModifiersEndsThePressOfItsKey) {
    struct Case {
        const char* name;
        int64_t pressed;
        int64_t released;
    };
    const Case cases[] = {
        {"Ctrl+A, Ctrl let go first", 1, 'a'},
        {"Ctrl+A, released under Ctrl", 1, 1},
        {"Ctrl+Shift+A, Ctrl let go first", 1, 'A'},
        {"A, Ctrl pressed before its release", 'a', 1},
        {"Ctrl+[ gives Esc, released under Ctrl", 27, 27},
        {"Ctrl+[ gives Esc, Ctrl let go first", 27, '['},
        {"'/' held, then Ctrl", '/', 31},
        {"'/' held, then Shift", '/', '?'},
        {"Shift+A, Shift let go first", 'A', 'a'},
        {"Alt changes no character", 'a', 'a'},
        {"Ctrl+H is Backspace's code", 8, 'h'},
        {"Ctrl+Shift+C, released under both", 46 * 256, 46 * 256},
        {"Ctrl+Shift+C, Shift let go first", 46 * 256, 3},
        {"Ctrl+Shift+C, both let go first", 46 * 256, 'c'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console::HeadlessPlatform platform;
        console::bind(platform);
        HeldKeys held;
        held.press(c.pressed);
        console::postKeyEvent(c.pressed);
        ASSERT_TRUE(console::keyDown(c.pressed));
        for (int64_t code : held.release(c.released))
            console::postKeyEvent(-code);
        EXPECT_FALSE(held.isHeld(c.pressed));
        EXPECT_FALSE(console::keyDown(c.pressed));
        EXPECT_FALSE(console::keyDown(c.released));
    }
}

TEST(GlutKeymap, AReleaseEndsNoPressOfAnotherKey) {
    HeldKeys held;
    // Esc held, then '[' tapped: Ctrl+[ would also give Esc's code, but '[' alone does not.
    held.press(27);
    held.press('[');
    EXPECT_EQ(held.release('['), std::vector<int64_t>{'['});
    EXPECT_TRUE(held.isHeld(27));
    // 'a' and 'b' held, Ctrl pressed, 'a' released as Ctrl+A: 'b' stays down.
    held.press('a');
    held.press('b');
    EXPECT_EQ(held.release(1), std::vector<int64_t>{'a'});
    EXPECT_TRUE(held.isHeld('b'));
    EXPECT_TRUE(held.isHeld(27));
}

} // namespace
