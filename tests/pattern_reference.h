// A plain reading of the wildcard rule to check the compiled matcher and the scan against:
// key and pattern decoded into characters (a valid UTF-8 sequence is one character, any other
// byte is one), then matched by dynamic programming: '*' any run of characters, '#' one character,
// every other character itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// The code point a sequence stands for, checked by value: the shortest form, no surrogate,
// at most U+10FFFF.
inline bool validSequence(std::string_view s) {
    const auto b = [&](size_t i) { return uint32_t(uint8_t(s[i])); };
    for (size_t i = 1; i < s.size(); ++i)
        if ((b(i) & 0xC0) != 0x80) return false;
    uint32_t cp = 0;
    switch (s.size()) {
    case 2:
        cp = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        return (b(0) & 0xE0) == 0xC0 && cp >= 0x80;
    case 3:
        cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        return (b(0) & 0xF0) == 0xE0 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    case 4:
        cp = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
        return (b(0) & 0xF8) == 0xF0 && cp >= 0x10000 && cp <= 0x10FFFF;
    default:
        return false;
    }
}

inline std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        for (size_t n = 4; n >= 2; --n)
            if (i + n <= text.size() && validSequence(text.substr(i, n))) {
                length = n;
                break;
            }
        chars.emplace_back(text.substr(i, length));
        i += length;
    }
    return chars;
}

inline std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return out;
}

// can[i][j]: pattern characters i.. match key characters j..
inline bool glob(const std::vector<std::string>& p, const std::vector<std::string>& k) {
    std::vector<std::vector<char>> can(p.size() + 1, std::vector<char>(k.size() + 1, 0));
    can[p.size()][k.size()] = 1;
    for (size_t i = p.size(); i-- > 0;)
        for (size_t j = k.size() + 1; j-- > 0;) {
            if (p[i] == "*")
                can[i][j] = can[i + 1][j] || (j < k.size() && can[i][j + 1]);
            else
                can[i][j] = j < k.size() && (p[i] == "#" || p[i] == k[j]) && can[i + 1][j + 1];
        }
    return can[0][0];
}

// Whether the key (already lower-cased) matches the pattern text (lower-cased here).
inline bool matches(std::string_view patternText, std::string_view key) {
    std::vector<std::string> p = characters(lowerCased(patternText));
    return glob(p, characters(key));
}

} // namespace reference
