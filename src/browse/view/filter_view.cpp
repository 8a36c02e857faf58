// A pattern's status on the panel's edge and its message when nothing matches.
#include "browse/view/filter_view.h"

#include <algorithm>
#include <cmath>

#include "browse/jobs/background_ngrams.h"
#include "browse/view/browser.h"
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

namespace {

// The line at (row, ngramStatusColumn), cut to the width and padded over what was there before.
void printStatusLine(int64_t row, std::string line, size_t cover, int64_t fg, int64_t bg) {
    if (line.size() > size_t(ngramStatusWidth)) line.resize(size_t(ngramStatusWidth));
    if (line.size() < cover) line.append(cover - line.size(), ' ');
    console::locate(row, ngramStatusColumn);
    console::setColor(fg, bg);
    console::print(line);
}

} // namespace

void NgramStatusView::draw(const NgramBuildStatus& status) {
    sawRunning_ = sawRunning_ || status.state == NgramBuildState::running;
    std::string line = ngramStatusLine(status, sawRunning_);
    if (line == shown_) return;
    printStatusLine(40, line, std::min(shown_.size(), size_t(ngramStatusWidth)), 0,
                    browseBackground);
    shown_ = std::move(line);
}

void drawNgramStatusBelowFilterPanel(const std::string& line) {
    if (line.empty()) return;
    printStatusLine(11, line, 0, 7, 4);
}
