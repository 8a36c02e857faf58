// The corpus legend: which corpus each three-letter code of the word list stands for.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr int corpusCount = 45;
inline constexpr int legendRowLength = 116;

// The 45 rows, each "XYZ, name" padded with spaces to exactly 116 bytes, sorted by code.
using CorpusLegend = std::array<std::string, corpusCount>;
const CorpusLegend& corpusLegend();

// The corpus name shown after an entry: the legend row whose code equals the first three bytes
// of `entry`, without its first four bytes and without trailing spaces, so it begins with a
// space. Empty when no row has that code.
std::string_view corpusNameFor(std::string_view entry);

// What a row shows after the entry text: the corpus name as above, or for a code no corpus has,
// a space and the code itself (the three bytes as they are), so the row still says where the
// entry comes from.
std::string corpusColumnFor(std::string_view entry);
