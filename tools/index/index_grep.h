// tarvolique-index grep: the viewer's wildcard filter for terminals and scripts.
#pragma once

#include <cstdint>
#include <string>

#include "index/list_printer.h"
#include "index/output.h"

// Prints the entries of the line index at `indexPath`, which holds `entryCount` whole records
// and belongs to its word list (the caller has made sure), whose keys match the pattern, in list
// order, as "counter  entry text corpus name" rows written out as the scan finds them, the entry
// texts alone with RowForm::words, or with RowForm::countOnly their number. A text without '*'
// or '#' matches its key exactly. Stops at the first write that fails (`out` tells it). Exit
// status 0 when something matched, 1 when nothing did, 2 when the index could not be read (said
// on standard error, naming it as `indexShown`) or the output failed.
// `syntax` says how the pattern is read (a regular expression must be well-formed).
int runGrep(const std::string& pattern, index_tool::RowForm form, const std::string& indexPath,
            const std::string& indexShown, int64_t entryCount, index_tool::Output& out,
            PatternSyntax syntax = PatternSyntax::wildcards);

// The same from the word list at `listPath` alone, while it has no index: every line is read and
// counted, so every row has its entry number. `listShown` names it in messages.
int runGrepOverList(const std::string& pattern, index_tool::RowForm form,
                    const std::string& listPath, const std::string& listShown,
                    index_tool::Output& out, PatternSyntax syntax = PatternSyntax::wildcards);
