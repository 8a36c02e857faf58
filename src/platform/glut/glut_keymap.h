// How the keys GLUT reports become the console's key events and typed keys. Pure functions on
// GLUT's key numbers, so the table is testable without a window; the GLUT backend checks that
// the numbers below match its headers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace console::glutkeys {

// GLUT's numbers for the keys that reach the special-key callback.
inline constexpr int F1 = 1, F10 = 10, F11 = 11, F12 = 12;
inline constexpr int Left = 100, Up = 101, Right = 102, Down = 103, PageUp = 104, PageDown = 105,
                     Home = 106, End = 107, Insert = 108, NumLock = 109, Begin = 110, Delete = 111,
                     ShiftL = 112, AltR = 117, SuperR = 119;

// A key as the console sees it: its key event code (0: the key is not delivered) and the
// bytes of its typed key (empty: no typed key).
struct MappedKey {
    int64_t code = 0;
    std::string typed;
    bool operator==(const MappedKey&) const = default;
};

// A character from GLUT's keyboard callback (Delete arrives there as 127). Bytes from 0xA0 up
// are Latin-1 characters: their typed key is their UTF-8 form, their code their code point.
MappedKey mapCharacter(unsigned char key);
// A key event as X reports it: the bytes XLookupString gave for it, its keysym and the character
// the keysym stands for (0: none). ASCII and control characters map as GLUT maps them; any
// other character is typed as UTF-8 with its code point as code; the rest are special keys.
MappedKey mapXKey(std::string_view lookedUp, unsigned long keysym, char32_t character);
// A key from GLUT's special-key callback.
MappedKey mapSpecial(int glutKey);
// The key as Shift leaves it: Ctrl+Shift+C, which X and GLUT both type as Ctrl+C's byte 3,
// becomes a key of its own, the extended key scan::CtrlShiftC (code 46 * 256, typed "\0" 46).
// Every other key is left as it is.
MappedKey withShift(const MappedKey& key, bool shift);

// The code the same physical key gives with Shift in the other state (US layout): 'a' <-> 'A',
// '/' <-> '?'. 0 when there is none.
int64_t shiftTwin(int64_t code);

// The physical keys of a US keyboard that can give `code` under Shift, Ctrl or neither, each
// named by the code it gives alone: 'A' and Ctrl+A (1) come from 'a'; 27 from Esc, '[' or '3';
// Ctrl+Shift+C's extended key from 'c'.
// A code no character key gives is its own key.
std::vector<int64_t> keysGiving(int64_t code);

// Which key codes are held. GLUT reports a release with the modifiers of the moment it happens,
// so a key pressed with Ctrl or Shift can come up as another code ('a' down as 1, up as 'a');
// a release always ends the press of its own physical key.
class HeldKeys {
  public:
    void press(int64_t code) { held_.insert(code); }
    // The codes to release for a key released as `code`:
    // - when `code` is held: it, and any held code only the same key can give;
    // - otherwise: the held codes the released key can give;
    // - when there is none of those: `code` itself (a press that was never delivered).
    std::vector<int64_t> release(int64_t code);
    bool isHeld(int64_t code) const { return held_.count(code) != 0; }

  private:
    std::set<int64_t> held_;
};

} // namespace console::glutkeys
