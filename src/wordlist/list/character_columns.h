// Entry texts in columns: a text whose UTF-8 characters take fewer cells than it has bytes is
// followed by the cells it saves, so whatever comes after it stands where it stands behind an
// ASCII text of the same length.
#pragma once

#include <string>
#include <string_view>

// The text, then one space for every byte its multi-byte characters save.
std::string inByteColumns(std::string_view text);
// The same, appended to out.
void appendInByteColumns(std::string& out, std::string_view text);
