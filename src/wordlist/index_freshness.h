// Whether a line index still belongs to its word list: an index older than the list was made from
// an earlier list and would show that list's entries.
#pragma once

#include <string>

// True when both files exist and the word list was modified later than the index. An index as
// new as its list or newer, or one whose list is missing, is kept.
bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath);
