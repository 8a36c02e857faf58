// The key tables from X keysyms and GLUT keys to the console's codes.
#include "platform/glut/glut_keymap.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "text/utf8.h"

namespace console::glutkeys {

namespace {

MappedKey extended(int scanCode) {
    return {int64_t(scanCode) * 256, std::string{'\0', char(scanCode)}};
}

// Scan codes of the keys GLUT reports through its special-key callback; 0 for keys the
// console does not deliver (modifiers, Num Lock, the keypad's middle key).
int scanCodeOf(int glutKey) {
    if (glutKey >= F1 && glutKey <= F10) return 59 + (glutKey - F1);
    switch (glutKey) {
    case F11:
        return 133;
    case F12:
        return 134;
    case Home:
        return 71;
    case Up:
        return 72;
    case PageUp:
        return 73;
    case Left:
        return 75;
    case Right:
        return 77;
    case End:
        return 79;
    case Down:
        return 80;
    case PageDown:
        return 81;
    case Insert:
        return 82;
    case Delete:
        return 83;
    default:
        return 0;
    }
}

// GLUT's number for a keysym of its special-key callback, keypad keys included; 0 for others.
int glutSpecialOf(unsigned long keysym) {
    if (keysym >= XK_F1 && keysym <= XK_F12) return F1 + int(keysym - XK_F1);
    switch (keysym) {
    case XK_Left:
    case XK_KP_Left:
        return Left;
    case XK_Up:
    case XK_KP_Up:
        return Up;
    case XK_Right:
    case XK_KP_Right:
        return Right;
    case XK_Down:
    case XK_KP_Down:
        return Down;
    case XK_Prior:
    case XK_KP_Prior:
        return PageUp;
    case XK_Next:
    case XK_KP_Next:
        return PageDown;
    case XK_Home:
    case XK_KP_Home:
        return Home;
    case XK_End:
    case XK_KP_End:
        return End;
    case XK_Insert:
    case XK_KP_Insert:
        return Insert;
    case XK_Delete:
    case XK_KP_Delete:
        return Delete;
    default:
        return 0;
    }
}

MappedKey wideCharacter(char32_t character) {
    MappedKey key{int64_t(character), {}};
    appendUtf8(key.typed, character);
    return key;
}

// Pairs of characters on one key of a US keyboard, unshifted first.
constexpr std::string_view unshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";

} // namespace

MappedKey mapCharacter(unsigned char key) {
    if (key == 127) // X11's Delete key comes through the character callback
        return extended(83);
    if (key == 0) // a lone zero byte would read as the start of an extended key
        return {};
    if (key >= 0xA0) return wideCharacter(key);
    if (key >= 0x80) // C1 controls type nothing
        return {};
    return {int64_t(key), std::string(1, char(key))};
}

MappedKey mapXKey(std::string_view lookedUp, unsigned long keysym, char32_t character) {
    if (!lookedUp.empty() && uint8_t(lookedUp[0]) < 0x80) return mapCharacter(lookedUp[0]);
    const bool printable =
        character >= 0xA0 && character <= 0x10FFFF && !(character >= 0xD800 && character <= 0xDFFF);
    if (printable) return wideCharacter(character);
    return mapSpecial(glutSpecialOf(keysym));
}

MappedKey mapSpecial(int glutKey) {
    int scan = scanCodeOf(glutKey);
    return scan ? extended(scan) : MappedKey{};
}

MappedKey withShift(const MappedKey& key, bool shift) {
    if (shift && key.code == 3) return extended(console::scan::CtrlShiftC);
    return key;
}

int64_t shiftTwin(int64_t code) {
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    if (code <= 0 || code > 127) return 0;
    if (auto at = unshifted.find(char(code)); at != std::string_view::npos) return shifted[at];
    if (auto at = shifted.find(char(code)); at != std::string_view::npos) return unshifted[at];
    return 0;
}

std::vector<int64_t> keysGiving(int64_t code) {
    if (code == int64_t(console::scan::CtrlShiftC) * 256) return {'c'};
    if (code <= 0 || code > 127) return {code};
    // Control codes: the letters, and the punctuation and digit keys X11 maps onto 0-31.
    if (code >= 1 && code <= 26) {
        std::vector<int64_t> keys{'a' + code - 1};
        if (code == 8 || code == 9 || code == 13) keys.push_back(code); // Backspace, Tab, Enter
        return keys;
    }
    switch (code) {
    case 27:
        return {27, '[', '3'};
    case 28:
        return {'\\', '4'};
    case 29:
        return {']', '5'};
    case 30:
        return {'6'};
    case 31:
        return {'/', '-', '7'};
    case 127:
        return {127, '8'};
    default:
        break;
    }
    // Shifted characters come from the key that gives their twin unshifted.
    const bool isShifted =
        (code >= 'A' && code <= 'Z') || shifted.find(char(code)) != std::string_view::npos;
    if (isShifted) return {shiftTwin(code)};
    return {code};
}

std::vector<int64_t> HeldKeys::release(int64_t code) {
    const std::vector<int64_t> released = keysGiving(code);
    const auto sharesKey = [&](int64_t held, bool all) {
        const std::vector<int64_t> keys = keysGiving(held);
        const auto fromReleased = [&](int64_t key) {
            return std::find(released.begin(), released.end(), key) != released.end();
        };
        return all ? std::all_of(keys.begin(), keys.end(), fromReleased)
                   : std::any_of(keys.begin(), keys.end(), fromReleased);
    };
    std::vector<int64_t> codes;
    if (isHeld(code)) {
        // Another held code goes with it only when no other key could have given it (a held
        // Esc stays down when '[' comes up).
        codes.push_back(code);
        for (int64_t held : held_)
            if (held != code && sharesKey(held, true)) codes.push_back(held);
    } else {
        for (int64_t held : held_)
            if (sharesKey(held, false)) codes.push_back(held);
    }
    for (int64_t c : codes)
        held_.erase(c);
    if (codes.empty()) codes.push_back(code);
    return codes;
}

} // namespace console::glutkeys
