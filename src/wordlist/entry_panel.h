// The entry counter on the browse panel's bottom edge.
#pragma once

#include <string>

#include "wordlist/line_index.h"

// The 13-byte counter text: the number grouped by threes over the template "0,000,000,000";
// a longer result keeps its last 13 bytes.
std::string formatEntryNumber(EntryNumber n);

// Draws "[ Entry: " + counter + " ]" at row 38, column 101.
void drawEntryPanel(EntryNumber n);
