// Drawing the filter panel and running its editor until the text is given.
#include "filter/filter_panel.h"

#include "console/console.h"
#include "filter/line_editor.h"
#include "panels/panels.h"
#include "panels/text_cursor.h"

namespace {

// Draws a framed dialog, shows it in one step and then lets the line editor hold control until the
// text is given. Nothing here erases the panel afterwards, so a problem can be written over its
// second help line, given the same corners.
constexpr int64_t panelBackground = 4;
constexpr int64_t panelText = 7;
constexpr int64_t problemText = 14;

const char* const editKeysHelp =
    "Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, /(released)";
const char* const wildcardsHelp =
    "Wildcards, allowed: '*' any character(s) or empty; '#' any character and not empty";

} // namespace

std::string openFilterPanel(FilterPanel& panel, int64_t top, int64_t left, int64_t bottom,
                            int64_t right, const std::string& title, int64_t loopRate) {
    castPanelShadow(top, left, bottom, right);
    drawRaisedFrame(top, left, bottom, right, panelBackground);

    placeCursor(top, left + 2, 0);
    console::setColor(panelText, panelBackground);
    console::print("[ " + title + " ]");

    // The sunken box has a single interior row: the field.
    drawSunkenFrame(top + 1, left + 1, top + 3, right - 1, panelBackground);

    console::setColor(panelText, panelBackground);
    placeCursor(top + 4, left + 2, 0);
    console::print(editKeysHelp, true);
    placeCursor(top + 5, left + 2, 0);
    console::print(wildcardsHelp, true);

    // The whole panel appears at once, after the shadow's pause.
    console::display();

    // The field fills the sunken box between its sides: with left 10 and right 50 these stand at
    // 11 and 49, which leaves 37 cells, 12 to 48.
    const std::string text =
        editLine(panel.editBuffer, top + 2, left + 2, right - left - 3, loopRate);
    placeCursor(1, 1, 0);
    return text;
}

void showFilterPanelProblem(int64_t top, int64_t left, int64_t right, const std::string& line) {
    // Needs right to be at least left + 3: a negative difference would turn into a huge size_t.
    const size_t width = size_t(right - left - 3);
    std::string shown = line.substr(0, width);
    // Blanks up to the full width cover what the row showed before.
    shown.resize(width, ' ');
    placeCursor(top + 5, left + 2, 0);
    console::setColor(problemText, panelBackground);
    console::print(shown);
    placeCursor(1, 1, 0);
    console::display();
}
