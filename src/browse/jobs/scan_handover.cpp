// Thread contract: the scan is cancelled and waited for on the program's thread; a scan not done
// by then is moved, whole, to a thread handed to the background, which destroys it (joining its
// workers) there. Nothing of the scan is touched by the program's thread after the hand-over.
#include "browse/jobs/scan_handover.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "wordlist/indexing/background_removal.h"

void EndScanInTime::operator()(MatchScan* scan) const {
    std::unique_ptr<MatchScan> owned(scan);
    if (!owned) return;
    owned->cancel();
    if (owned->waitFor(std::chrono::milliseconds(int64_t(scanEndWaitSeconds * 1000)))) return;
    try {
        finishInBackground(std::thread([held = std::move(owned)]() mutable { held.reset(); }));
    } catch (const std::system_error&) {
        // No thread to be had: the scan is destroyed here, as the lambda that held it goes.
    }
}
