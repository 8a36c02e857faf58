// Code page 437: the Unicode character each byte shows.
#pragma once

#include <cstdint>

namespace console {

char32_t codepage437ToUnicode(uint8_t byte);

} // namespace console
