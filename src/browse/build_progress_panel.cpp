/*
 * Draws a framed box over the browser's panel and redraws its figures in place. Opening paints the
 * shadow, frame, caption and list name once, then runs the first update, which also presents the
 * panel. Later updates rewrite only the rows below the name, so the panel has to be opened first.
 * Padding each row to the inner width wipes a longer text left by the update before.
 */
#include "browse/build_progress_panel.h"

#include <algorithm>
#include <cmath>

#include "browse/panel_text.h"
#include "console/console.h"
#include "panels/panels.h"
#include "wordlist/build/progress_figures.h"

namespace {

// Inside the browser's panel, which covers it and its shadow once the build is done.
constexpr int64_t top = 15, left = 20, bottom = 21, right = 109;
constexpr int64_t background = 4, text = 7, bright = 15;
constexpr size_t width = size_t(right - left - 3); // cells of a line inside the frame
constexpr size_t barCells = 60;
constexpr char barDone = char(219), barToDo = char(176); // full block, light shade

// Prints a line of the panel from its second column, blank to the frame.
void line(int64_t row, const std::string& content, int64_t colour) {
    console::locate(row, left + 2);
    console::setColor(colour, background);
    std::string padded = fitted(content, width);
    padded.resize(std::max(padded.size(), width), ' ');
    console::print(padded);
}

} // namespace

void openBuildProgressPanel(const std::string& wordlistName, const BuildProgress& progress) {
    castPanelShadow(top, left, bottom, right);
    drawRaisedFrame(top, left, bottom, right, background);
    console::locate(top, left + 2);
    console::setColor(text, background);
    console::print("[ Building the line index ]");
    line(top + 1, wordlistName, bright);
    showBuildProgress(progress);
}

void showBuildProgress(const BuildProgress& p) {
    // A total of 0 gives 0 instead of a division by zero. The clamp keeps the filled part within
    // 60 cells, as the unsigned subtraction below would wrap otherwise. At 0.99, 59 cells are full
    // and 99% is shown.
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
    // Nothing blanks this row when the flag is unset, so a note once drawn stays.
    if (p.removedOtherIndex)
        line(top + 5, "The old index was not built from this list; removed it to make room.", text);
    console::display();
}
