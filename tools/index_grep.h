// tarvolique-index grep: the viewer's wildcard filter for terminals and scripts.
#pragma once

#include <string>
#include <vector>

// The command's lines for the tool's usage text.
inline constexpr const char* grepUsageText =
    R"(  grep    prints the entries whose keys match PATTERN, as the viewer's filter shows them:
          '*' any characters or none, '#' exactly one character (a text without them is one
          whole key); with -c only their number. Exit status 0 when something matched, 1
          when nothing did, 2 on wrong usage or a missing index
)";

// "grep [-c] PATTERN [DIR]": parses the arguments after the command name and runs it.
int grepCommand(const std::vector<std::string>& args);

// Prints the entries of the line index in DIR (the current directory when empty) whose keys
// match the pattern, in list order, as "counter  entry text corpus name" rows, or with
// countOnly their number. A text without '*' or '#' matches its key exactly. Exit status 0
// when something matched, 1 when nothing did, 2 when the index is missing or unreadable.
int runGrep(const std::string& pattern, bool countOnly, const std::string& dir);
