// The layout the viewer reads a word list line in: a three-letter corpus code in bytes 1-3,
// bytes 4-14 free (shown, never read), the word from byte 15, at most 45 bytes in all (a word
// of at most 31 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace index_tool {

// What keeps a line from that layout, as "expected ..., found ..."; empty when it fits.
// `head` holds the line's first bytes (at least 47 of a longer line), `length` its length.
std::string layoutProblem(std::string_view head, int64_t length);

} // namespace index_tool
