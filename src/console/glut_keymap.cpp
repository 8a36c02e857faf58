#include "console/glut_keymap.h"

#include <string_view>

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

// Pairs of characters on one key of a US keyboard, unshifted first.
constexpr std::string_view unshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";

} // namespace

MappedKey mapCharacter(unsigned char key) {
    if (key == 127) // X11's Delete key comes through the character callback
        return extended(83);
    if (key == 0) // a lone zero byte would read as the start of an extended key
        return {};
    return {int64_t(key), std::string(1, char(key))};
}

MappedKey mapSpecial(int glutKey) {
    int scan = scanCodeOf(glutKey);
    return scan ? extended(scan) : MappedKey{};
}

int64_t shiftTwin(int64_t code) {
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    if (code <= 0 || code > 127) return 0;
    if (auto at = unshifted.find(char(code)); at != std::string_view::npos) return shifted[at];
    if (auto at = shifted.find(char(code)); at != std::string_view::npos) return unshifted[at];
    return 0;
}

std::vector<int64_t> HeldKeys::release(int64_t code) {
    std::vector<int64_t> codes;
    for (int64_t candidate : {code, shiftTwin(code)})
        if (candidate != 0 && held_.erase(candidate)) codes.push_back(candidate);
    if (codes.empty()) codes.push_back(code);
    return codes;
}

} // namespace console::glutkeys
