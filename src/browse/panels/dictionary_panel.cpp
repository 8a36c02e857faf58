// The browser's panel: a shadowed double frame titled with the word list's name.
#include "browse/panels/dictionary_panel.h"

#include "console/console.h"
#include "panels/panels.h"

namespace {

// A label on a panel edge: brackets and caption in one colour, the value in another.
void printLabel(std::string_view caption, std::string_view value, int64_t outer, int64_t inner,
                int64_t background) {
    console::setColor(outer, background);
    console::print(caption);
    console::setColor(inner, background);
    console::print(value);
    console::setColor(outer, background);
    console::print(" ]");
}

} // namespace

void drawDictionaryPanel(int64_t top, int64_t left, int64_t bottom, int64_t right,
                         std::string_view title, int64_t background) {
    castPanelShadow(top, left, bottom, right);
    drawRaisedFrame(top, left, bottom, right, background);
    console::locate(top, left + 2);
    printLabel("[ Dictionary: ", title, 7, 15, background);
    drawSunkenFrame(top + 1, left + 1, bottom - 1, right - 1, background);
    console::locate(bottom, left + 2);
    printLabel("[ Keys: ", "Up,Dn,PgUp,PgDn,Home,End,Enter,Esc,F3", 0, 7, background);
    console::locate(bottom, left + 51);
    printLabel("[ Jump: ", "ForwardToFirstLineMatchingThisText", 0, 7, background);
    console::display();
    console::locate(1, 1);
}
