// tarvolique-index grep: the viewer's wildcard filter for terminals and scripts.
#pragma once

#include <string>
#include <vector>

// Prints the entries of the line index in DIR (the current directory when empty) whose keys
// match the pattern, in list order, as "counter  entry text corpus name" rows written out as
// the scan finds them (the first write that fails ends the run), or with countOnly their
// number. A text without '*' or '#' matches its key exactly. Exit status 0
// when something matched, 1 when nothing did, 2 when the index is missing or unreadable.
int runGrep(const std::string& pattern, bool countOnly, const std::string& dir);
