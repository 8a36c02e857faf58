// The corpus figures' panel, in the message panel's colours.
#include "browse/panels/corpus_panel.h"

#include "browse/panels/panel_text.h"
#include "console/console.h"
#include "panels/panels.h"
#include "text/utf8.h"

namespace {
constexpr int64_t background = 4, text = 7, titleColour = 15;
// Text starts at left + 2 and ends at right - 2, a blank column short of the frame.
constexpr size_t width = size_t(corpusPanelRight - corpusPanelLeft - 3);
} // namespace

void drawCorpusPanelFrame(const std::string& title, size_t lines) {
    // Five lines fill rows top + 2 to top + 6; row top + 7 stays blank and the frame closes at top
    // + 8.
    const int64_t bottom = corpusPanelTop + 2 + int64_t(lines) + 1;
    castPanelShadow(corpusPanelTop, corpusPanelLeft, bottom, corpusPanelRight);
    drawRaisedFrame(corpusPanelTop, corpusPanelLeft, bottom, corpusPanelRight, background);
    console::locate(corpusPanelTop, corpusPanelLeft + 2);
    console::setColor(titleColour, background);
    console::print(fitted("[ " + title + " ]", width));
}

void drawCorpusPanelLines(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size() && i < corpusPanelLines; ++i) {
        std::string line = fitted(lines[i], width);
        // resize counts bytes, so the bytes beyond one a cell are added: at width 10, "né" (3
        // bytes, 2 cells) grows to 11 bytes, 10 cells.
        line.resize(width + line.size() - utf8Cells(line), ' ');
        console::locate(corpusPanelTop + 2 + int64_t(i), corpusPanelLeft + 2);
        console::setColor(text, background);
        console::printUtf8(line);
    }
    console::display();
}
