// The jump search as the browser runs it: the search, then its cue.
#pragma once

#include <string_view>

#include "wordlist/list/jump_search.h"

inline constexpr const char* searchCue = "v20o2l20geb";

// jumpSearchSilent, then the search cue played to its end.
EntryNumber jumpSearch(const LineIndex& index, int64_t entryCount, std::string_view lookupText);
