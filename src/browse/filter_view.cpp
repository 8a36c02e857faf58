#include "browse/filter_view.h"

#include <algorithm>
#include <cmath>

#include "browse/browser.h"
#include "console/console.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/scan/match_scan.h"

namespace {

constexpr char frameEdge = char(196); // the horizontal line of the panel's frame

} // namespace

std::string filterLabel(int64_t matches, double scannedFraction, bool done, bool failed) {
    std::string label = "[ Filter: " + groupedCount(matches);
    if (failed) {
        label += " match, scan failed ]";
    } else if (done) {
        label += matches == 1 ? " line matches ]" : " lines match ]";
    } else {
        // Never 100% before the end: the last block may still hold matches.
        const int percent = std::min(99, int(std::floor(scannedFraction * 100)));
        label += " match, " + std::to_string(std::max(0, percent)) + "% scanned ]";
    }
    if (label.size() < size_t(filterLabelWidth)) label.resize(size_t(filterLabelWidth), frameEdge);
    return label;
}

void drawFilterLabel(const MatchScan& scan) {
    const ScanProgress progress = scan.progress();
    const std::string label =
        filterLabel(progress.matches, progress.fraction(), progress.done, progress.failed);
    // As the other labels of the edge: the caption and brackets in 0, the count in 7.
    const size_t caption = std::string("[ Filter: ").size(), close = label.find(' ', caption);
    console::locate(browsePanelBottom, browsePanelLeft + 51);
    console::setColor(0, browseBackground);
    console::print(label.substr(0, caption));
    console::setColor(7, browseBackground);
    console::print(label.substr(caption, close - caption));
    console::setColor(0, browseBackground);
    console::print(label.substr(close));
}

void drawNoMatchMessage(bool scanFailed) {
    console::locate(9, 6);
    console::setColor(0, browseBackground);
    console::print(scanFailed ? scanFailedText : noMatchText);
}
