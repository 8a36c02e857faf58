// Bytes of a file quoted in a message, so that a binary file's line stays readable: shared by
// tarvolique-index's messages and the word-list library's, which the viewer shows too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/utf8.h"

// Characters that show nothing themselves but hide or reorder the text around them (zero-width
// spaces and joiners, direction marks and overrides, the byte order mark): escaped, so that what
// is quoted reads as what was typed.
inline bool hidesOrReorders(uint32_t codePoint) {
    return (codePoint >= 0x200B && codePoint <= 0x200F) ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2060 && codePoint <= 0x206F) || codePoint == 0xFEFF;
}

// `text` between single quotes, bytes outside printable ASCII written as \xNN, cut after `limit`
// bytes with "..." . With `keepUtf8` (a terminal in a UTF-8 locale) the well-formed characters
// beyond ASCII stay as they are (the user's word as typed), but for the C1 controls and those
// that hide or reorder text.
inline std::string quotedBytes(std::string_view text, size_t limit, bool keepUtf8) {
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < limit;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Utf8Char ch = utf8CharAt(text, i);
        if (c >= 32 && c < 127) {
            out += char(c);
        } else if (keepUtf8 && c >= 0x80 && ch.valid && ch.codePoint >= 0xA0 &&
                   !hidesOrReorders(ch.codePoint) && i + ch.length <= limit) {
            out.append(text.substr(i, ch.length));
            i += ch.length;
            continue;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
        ++i;
    }
    if (text.size() > limit) out += "...";
    return out + "'";
}
