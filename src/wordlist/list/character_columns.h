// Entry texts in columns: a text whose UTF-8 characters take fewer cells than it has bytes is
// followed by the cells it saves, so whatever comes after it stands where it stands behind an
// ASCII text of the same length. A wide character takes two cells, as in a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text, then one space for every byte its multi-byte characters save.
std::string inByteColumns(std::string_view text);
// The same, appended to out.
void appendInByteColumns(std::string& out, std::string_view text);

// Appends the text to out in a column of exactly `cells` cells: cut after the last whole
// character that fits (a wide character that would pass the column's end is left out), then
// padded with spaces.
void appendInCells(std::string& out, std::string_view text, size_t cells);
