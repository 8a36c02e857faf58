// The corpus legend: which corpus each three-letter code of the word list stands for.
#pragma once

#include <string_view>

// Stores the 45 rows, each padded with spaces to 116 bytes, sorted by code.
void fillCorpusLegend();

// The corpus name shown after an entry: the legend row whose code equals the first three bytes
// of `entry`, without its first four bytes and without trailing spaces, so it begins with a
// space. Empty when no row has that code (or the legend is not filled yet).
std::string_view corpusNameFor(std::string_view entry);
