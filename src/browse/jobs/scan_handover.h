// A browser run's pattern scan, ended without the program's thread waiting on a stuck worker: the
// run's end (Esc, or the program's end unwinding it) cancels the scan and waits a moment for its
// threads; a scan still blocked then (a read of a disk that stopped answering) is handed to the
// background whole, where it is destroyed once its threads end, and the program's end waits for
// it only a bounded time (background_removal.h).
#pragma once

#include <memory>

#include "wordlist/scan/match_scan.h"

// How long a cancelled scan is waited for before it is handed over.
inline constexpr double scanEndWaitSeconds = 0.15;

struct EndScanInTime {
    void operator()(MatchScan* scan) const;
};

// A scan owned by one browser run.
using BrowseScan = std::unique_ptr<MatchScan, EndScanInTime>;
