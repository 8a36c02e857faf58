// Code page 437: the Unicode character each byte shows, and back.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

char32_t codepage437ToUnicode(uint8_t byte);
// The byte whose glyph shows the character; none for U+0000 and characters code page 437 lacks.
std::optional<uint8_t> unicodeToCodepage437(char32_t codePoint);

} // namespace console
