// Bytes of a file quoted in a message, so that a binary file's line stays readable: shared by
// tarvolique-index's messages and the word-list library's, which the viewer shows too.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "text/utf8.h"

// `text` between single quotes, bytes outside printable ASCII written as \xNN, cut after `limit`
// bytes with "..." . With `keepUtf8` (a terminal in a UTF-8 locale) the well-formed characters
// beyond ASCII stay as they are (the user's word as typed), but for the C1 controls.
inline std::string quotedBytes(std::string_view text, size_t limit, bool keepUtf8) {
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < limit;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Utf8Char ch = utf8CharAt(text, i);
        if (c >= 32 && c < 127) {
            out += char(c);
        } else if (keepUtf8 && c >= 0x80 && ch.valid && ch.codePoint >= 0xA0 &&
                   i + ch.length <= limit) {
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
