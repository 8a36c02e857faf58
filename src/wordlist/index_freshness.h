// Whether a line index still belongs to its word list: an index older than the list was made from
// an earlier list and would show that list's entries.
#pragma once

#include <string>

struct stat;

// True when both files exist and the word list was modified later than the index. An index as
// new as its list or newer, or one whose list is missing, is kept.
bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath);

// Whether file a was modified later than file b, to the nanosecond: a list replaced within the
// second its index was written is newer.
bool modifiedLater(const struct stat& a, const struct stat& b);
