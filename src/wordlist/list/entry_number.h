// Entry numbers as the program shows them.
#pragma once

#include <string>

#include "wordlist/list/records.h"

// The 13-byte counter text: the number grouped by threes over the template "0,000,000,000";
// a longer result keeps its last 13 bytes.
std::string formatEntryNumber(EntryNumber n);

// A count grouped by threes without zero fill: "1,234,567" (0 for a negative count).
std::string groupedCount(int64_t n);
