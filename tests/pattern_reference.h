// A plain reading of the wildcard rule to check the compiled matcher and the scan against:
// key and pattern decoded into characters (a valid UTF-8 sequence is one character, any other
// byte is one), then matched by dynamic programming: '*' any run of characters, '#' one
// character, a class one character of its set (or not of it), a backslash's character itself,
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

// A character's number: its code point, or 0x110000 + the byte for a byte that forms none.
inline uint32_t valueOf(const std::string& c) {
    const auto b = [&](size_t i) { return uint32_t(uint8_t(c[i])); };
    switch (c.size()) {
    case 2:
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4:
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default:
        return b(0) < 0x80 ? b(0) : 0x110000 + b(0);
    }
}

// One place of a pattern: '*', '#', a character, or a class (ranges of character numbers).
struct Token {
    enum Kind { star, one, character, set } kind;
    std::string text; // character
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool negated = false;
};

// The pattern read character by character: "\x" is the character x for x one of "*#[]\@~"
// (in a class any x); "[...]" a class when a ']' closes it and no range in it runs downward,
// else '[' is a character.
inline std::vector<Token> tokens(std::string_view patternText, bool fold) {
    const std::vector<std::string> c = characters(fold ? lowerCased(patternText) : patternText);
    std::vector<Token> out;
    for (size_t i = 0; i < c.size();) {
        if (c[i] == "*") {
            out.push_back({Token::star, {}, {}, false});
            ++i;
            continue;
        }
        if (c[i] == "#") {
            out.push_back({Token::one, {}, {}, false});
            ++i;
            continue;
        }
        if (c[i] == "[") {
            Token t{Token::set, {}, {}, false};
            size_t j = i + 1;
            if (j < c.size() && (c[j] == "^" || c[j] == "!")) {
                t.negated = true;
                ++j;
            }
            bool closed = false, wellFormed = true;
            for (bool first = true; j < c.size() && wellFormed; first = false) {
                if (c[j] == "]" && !first) {
                    closed = true;
                    ++j;
                    break;
                }
                const auto member = [&] {
                    if (c[j] == "\\" && j + 1 < c.size()) ++j;
                    return valueOf(c[j++]);
                };
                const uint32_t low = member();
                uint32_t high = low;
                if (j + 1 < c.size() && c[j] == "-" && c[j + 1] != "]") {
                    ++j;
                    high = member();
                    wellFormed = high >= low;
                }
                t.ranges.push_back({low, high});
            }
            if (closed && wellFormed) {
                out.push_back(t);
                i = j;
                continue;
            }
        }
        std::string literal = c[i];
        const std::string special = "*#[]\\@~";
        if (c[i] == "\\" && i + 1 < c.size() && c[i + 1].size() == 1 &&
            special.find(c[i + 1]) != std::string::npos)
            literal = c[++i];
        out.push_back({Token::character, literal, {}, false});
        ++i;
    }
    return out;
}

// Whether the class holds the key's character.
inline bool holds(const Token& t, const std::string& keyChar) {
    const uint32_t v = valueOf(keyChar);
    bool in = false;
    for (const auto& [low, high] : t.ranges)
        in = in || (v >= low && v <= high);
    return in != t.negated;
}

// can[i][j]: pattern tokens i.. match key characters j..
inline bool glob(const std::vector<Token>& p, const std::vector<std::string>& k) {
    std::vector<std::vector<char>> can(p.size() + 1, std::vector<char>(k.size() + 1, 0));
    can[p.size()][k.size()] = 1;
    for (size_t i = p.size(); i-- > 0;)
        for (size_t j = k.size() + 1; j-- > 0;) {
            if (p[i].kind == Token::star) {
                can[i][j] = can[i + 1][j] || (j < k.size() && can[i][j + 1]);
                continue;
            }
            bool here = j < k.size();
            if (here && p[i].kind == Token::character) here = p[i].text == k[j];
            if (here && p[i].kind == Token::set) here = holds(p[i], k[j]);
            can[i][j] = here && can[i + 1][j + 1];
        }
    return can[0][0];
}

// Whether the key (already lower-cased unless case-sensitive) matches the pattern text
// (lower-cased here unless case-sensitive).
inline bool matches(std::string_view patternText, std::string_view key,
                    bool caseSensitive = false) {
    return glob(tokens(patternText, !caseSensitive), characters(key));
}

// Whether the text is a pattern: it holds a '*', a '#' or a class.
inline bool isPattern(std::string_view text) {
    for (const Token& t : tokens(text, false))
        if (t.kind != Token::character) return true;
    return false;
}

// The characters before the first wildcard or class, lower-cased.
inline std::string prefix(std::string_view text) {
    std::string out;
    for (const Token& t : tokens(text, true)) {
        if (t.kind != Token::character) break;
        out += t.text;
    }
    return out;
}

} // namespace reference
