// F2 in a pattern's view: the matching entries counted by corpus, in a panel over the page,
// the records of the matches read a share at a time between passes, while the scan may still be
// finding more; Esc closes it.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/match_scan.h"

// Shows the figures of the scan's matches (the scan of `pattern`, over the line index named
// `indexPath`) until Esc is pressed, then waits for its release, so that the browser goes on;
// at most `passesPerSecond` passes a second. `shown` is the text looked up, for the title.
void showCorpusFigures(const MatchScan& scan, const Pattern& pattern, const std::string& indexPath,
                       const std::string& shown, int64_t passesPerSecond);
