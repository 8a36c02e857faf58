// Drawing the build's progress panel: its figures, bar, warnings and the Esc hint.
#include "browse/panels/build_progress_panel.h"

#include <algorithm>
#include <cmath>

#include "browse/panels/panel_text.h"
#include "console/console.h"
#include "panels/panels.h"
#include "wordlist/indexing/progress_figures.h"

namespace {

// Inside the browser's panel, which covers it and its shadow once the build is done.
constexpr int64_t top = 15, left = 20, right = 109;
constexpr int64_t figuresBottom = 21; // the bottom row without warnings
constexpr int64_t background = 4, text = 7, bright = 15;
constexpr size_t width = size_t(right - left - 3); // cells of a line inside the frame
constexpr size_t barCells = 60;
constexpr char barDone = char(219), barToDo = char(176); // full block, light shade
// The warnings begin a blank row below the figures. The panel's shadow stays inside the browser's
// inner frame (rows 8 to 37), which covers it once the build is done.
constexpr int64_t firstWarningRow = figuresBottom + 1;
constexpr size_t mostWarningRows = size_t(36 - firstWarningRow);
const std::string warningCaption = "Warning: ";

// Prints a line of the panel from its second column, blank to the frame.
void line(int64_t row, const std::string& content, int64_t colour) {
    console::locate(row, left + 2);
    console::setColor(colour, background);
    std::string padded = fitted(content, width);
    padded.resize(std::max(padded.size(), width), ' ');
    console::print(padded);
}

// A warning in rows of the panel's width, broken at spaces where it can be; the rows after the
// first stand in from the caption, so each warning reads as one block.
std::vector<std::string> wrapped(const std::string& warning) {
    const std::string text = warningCaption + warning;
    const std::string indent(warningCaption.size(), ' ');
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < text.size()) {
        const size_t room = rows.empty() ? width : width - indent.size();
        size_t end = std::min(text.size(), at + room);
        if (end < text.size()) {
            const size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) end = space;
        }
        rows.push_back((rows.empty() ? "" : indent) + text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return rows;
}

// The warnings' rows: the last warning (what the build does about them) always, the ones before
// it as far as there is room.
std::vector<std::string> warningRows(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return {};
    std::vector<std::string> last = wrapped(warnings.back());
    last.resize(std::min(last.size(), mostWarningRows));
    std::vector<std::string> rows;
    for (size_t i = 0; i + 1 < warnings.size(); ++i) {
        const std::vector<std::string> more = wrapped(warnings[i]);
        if (rows.size() + more.size() + last.size() > mostWarningRows) break;
        rows.insert(rows.end(), more.begin(), more.end());
    }
    rows.insert(rows.end(), last.begin(), last.end());
    return rows;
}

} // namespace

int64_t buildProgressPanelBottom(const BuildProgress& progress) {
    const size_t rows = warningRows(progress.layoutWarnings).size();
    return rows == 0 ? figuresBottom : firstWarningRow + int64_t(rows);
}

void openBuildProgressPanel(const std::string& wordlistName, const BuildProgress& progress,
                            int64_t shownBottom) {
    const int64_t bottom = buildProgressPanelBottom(progress);
    castPanelShadow(shownBottom > 0 ? shownBottom : top, left, bottom, right);
    drawRaisedFrame(top, left, bottom, right, background);
    console::locate(top, left + 2);
    console::setColor(text, background);
    console::print("[ Building the line index ]");
    line(top + 1, wordlistName, bright);
    showBuildProgress(progress);
}

void showBuildProgress(const BuildProgress& p) {
    const double fraction =
        p.bytesTotal > 0 ? std::clamp(double(p.bytesDone) / double(p.bytesTotal), 0.0, 1.0) : 0;
    const size_t filled = size_t(fraction * double(barCells));
    std::string bar(filled, barDone);
    bar.append(barCells - filled, barToDo);
    const int percent = int(std::floor(fraction * 100));
    line(top + 2, bar + "  " + std::to_string(percent) + "%", text);

    line(top + 3,
         byteCount(double(p.bytesDone)) + " of " + byteCount(double(p.bytesTotal)) + "   " +
             (p.rate > 0 ? byteCount(p.rate) + "/s" : "--") + "   " + clockTime(p.secondsLeft) +
             " left",
         text);
    line(top + 4,
         p.cancelling ? "Cancelling..."
                      : "Esc cancels, Q quits; the next lookup builds the index again.",
         text);
    if (p.removedOtherIndex)
        line(top + 5, "The old index was not built from this list; removed it to make room.", text);
    const std::vector<std::string> rows = warningRows(p.layoutWarnings);
    for (size_t i = 0; i < rows.size(); ++i)
        line(firstWarningRow + int64_t(i), rows[i], bright);
    console::display();
}
