// Where a browser run opens: the first entry whose key equals the looked-up text, or the entry
// the binary search ends on when none does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wordlist/list/line_index.h"

// The looked-up text as keys are compared with it: A-Z lower-cased, nothing trimmed.
std::string searchTextFor(std::string_view lookupText);

// The binary search over entries 1..entryCount and the walk back to the first equal entry.
EntryNumber jumpSearchSilent(const LineIndex& index, int64_t entryCount,
                             std::string_view lookupText);
