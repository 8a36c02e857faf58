// Forming and drawing the build's progress label on the panel's top edge.
#include "browse/view/indexing_label.h"

#include <algorithm>
#include <cmath>

#include "browse/view/browser.h"
#include "console/console.h"
#include "wordlist/indexing/progress_figures.h"

namespace {

// Turns a build's progress figures into a short text and paints it right-aligned on the panel's
// top edge. Drawing takes the text apart again by the caption's length and the closing " ]", so it
// needs a string made by indexingLabel. Clearing repaints the same cells as plain frame.
constexpr char frameEdge = char(196); // the horizontal line of the panel's frame
constexpr int64_t edgeColour = 7;     // the raised frame's light top edge
constexpr int64_t labelStart = browsePanelRight - indexingLabelWidth;
const std::string caption = "[ Indexing: ";

} // namespace

std::string indexingLabel(int64_t bytesDone, int64_t bytesTotal, double secondsLeft) {
    const double fraction =
        bytesTotal > 0 ? std::clamp(double(bytesDone) / double(bytesTotal), 0.0, 1.0) : 0;
    const int percent = std::min(99, int(std::floor(fraction * 100)));
    std::string label =
        caption + std::to_string(percent) + "%, " + clockTime(secondsLeft) + " left ]";
    // Without the time the label is at most 12 + 2 + 3 = 17 characters, so it fits the 32 cells
    // however long the time text was.
    if (label.size() > size_t(indexingLabelWidth))
        label = caption + std::to_string(percent) + "% ]";
    return label;
}

void drawIndexingLabel(const std::string& label) {
    console::locate(browsePanelTop, labelStart);
    console::setColor(edgeColour, browseBackground);
    // The label may not be longer than the width, or this unsigned difference wraps; 28 characters
    // get 4 frame cells before them.
    console::print(std::string(size_t(indexingLabelWidth) - label.size(), frameEdge));
    console::print(caption);
    console::setColor(15, browseBackground);
    const size_t close = label.rfind(" ]");
    console::print(label.substr(caption.size(), close - caption.size()));
    console::setColor(edgeColour, browseBackground);
    console::print(" ]");
}

void clearIndexingLabel() {
    console::locate(browsePanelTop, labelStart);
    console::setColor(edgeColour, browseBackground);
    console::print(std::string(size_t(indexingLabelWidth), frameEdge));
}
