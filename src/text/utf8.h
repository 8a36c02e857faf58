// UTF-8 as the program shows entry texts: a well-formed sequence is one character, and a byte
// that does not begin one stands for itself, as it always has. A character takes one cell, or two
// when it is East Asian Wide or Fullwidth, as in a terminal. Shared by the console, which draws
// the characters, and the word-list library, which lines columns up by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/wide_characters.h"

struct Utf8Char {
    char32_t codePoint; // the character, or the lone byte when not valid
    size_t length;      // bytes taken: 1 to 4
    bool valid;         // false for a byte that begins no well-formed sequence
};

// The character that starts at text[at] (at < text.size()). Overlong forms, surrogates, code
// points above U+10FFFF and cut sequences are not well-formed: their first byte stands alone.
inline Utf8Char utf8CharAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    size_t length = 0;
    char32_t cp = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, cp = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, cp = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, cp = lead & 0x07, least = 0x10000;
    const Utf8Char lone{lead, 1, false};
    if (length == 0 || at + length > text.size()) return lone;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80) return lone;
        cp = cp << 6 | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return lone;
    return {cp, length, true};
}

// The cells a character takes on screen: two for a wide one, one for any other and for a byte
// that forms no character.
inline size_t cellsOf(const Utf8Char& c) {
    return c.valid && isWideCharacter(c.codePoint) ? 2 : 1;
}

// The cells the text takes on screen.
inline size_t utf8Cells(std::string_view text) {
    size_t cells = 0;
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = utf8CharAt(text, at);
        cells += cellsOf(c);
        at += c.length;
    }
    return cells;
}

// The characters of the text, each byte that forms none counted as one.
inline size_t utf8Characters(std::string_view text) {
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); at += utf8CharAt(text, at).length)
        ++characters;
    return characters;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate) to text.
inline void appendUtf8(std::string& text, char32_t cp) {
    if (cp < 0x80) {
        text += char(cp);
    } else if (cp < 0x800) {
        text += char(0xC0 | cp >> 6);
        text += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += char(0xE0 | cp >> 12);
        text += char(0x80 | (cp >> 6 & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    } else {
        text += char(0xF0 | cp >> 18);
        text += char(0x80 | (cp >> 12 & 0x3F));
        text += char(0x80 | (cp >> 6 & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    }
}
