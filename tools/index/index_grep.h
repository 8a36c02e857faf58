// tarvolique-index grep: the viewer's wildcard filter for terminals and scripts.
#pragma once

#include <cstdint>
#include <string>

#include "index/list_printer.h"
#include "index/output.h"
#include "wordlist_access.h"

namespace index_tool {

// What grep is asked: the pattern, how it is compared (case, corpora) and what is printed.
struct GrepQuery {
    std::string pattern;
    MatchOptions match;
    RowForm form = RowForm::rows; // rows, the entry texts alone, or the number of matches (of
                                  // words, with distinct)
    bool distinct = false;        // each word once: its first entry and how many corpora hold it
    bool byCorpus = false;        // the matches of each corpus, largest first, and the total
};

// Prints the entries of the line index at `indexPath`, which holds `entryCount` whole records
// and belongs to its word list (the caller has made sure), whose keys match the pattern, in list
// order, as "counter  entry text corpus name" rows written out as the scan finds them, the entry
// texts alone with RowForm::words, their number with RowForm::countOnly, or what distinct and
// byCorpus ask instead. A text that is no pattern matches its key exactly. Stops at the first
// write that fails (`out` tells it). Exit status 0 when something matched, 1 when nothing did,
// 2 when the index could not be read (said on standard error, naming it as `indexShown`) or the
// output failed.
int runGrep(const GrepQuery& query, const std::string& indexPath, const std::string& indexShown,
            int64_t entryCount, Output& out);

// The same from the word list at `listPath` alone, while it has no index: every line is read and
// counted, so every row has its entry number. `listShown` names it in messages. Not for
// distinct or byCorpus, which need the index.
int runGrepOverList(const GrepQuery& query, const std::string& listPath,
                    const std::string& listShown, Output& out);

// distinct or byCorpus: the matches' records, as the n-gram index reads them or read back from
// the index as the scan publishes them, grouped by word or counted by corpus.
int runGrepFigures(const GrepQuery& query, const std::string& indexPath,
                   const std::string& indexShown, int64_t entryCount, Output& out);

// Shared by grep's parts. Whether the progress line is drawn on standard error: when it is a
// terminal, and the rows (if any) go elsewhere.
bool showsProgress(bool countOnly);
// The progress line, redrawn in place.
void drawProgress(const ScanProgress& progress);
// Waits for the end of the scan, with the progress line when shown.
void waitForScan(const MatchScan& scan, bool showProgress);
// Says why an n-gram index beside the line index was set aside, naming it as the user did.
void warnAboutNgrams(const ScanProgress& result, const std::string& indexPath,
                     const std::string& indexShown);
// A scan that failed: why, when the scan knows (no memory, no thread to be had); gives 2.
int failedScan(const ScanProgress& result, const std::string& indexShown);

} // namespace index_tool
