// Drawing the entry counter into the panel's bottom edge.
#include "browse/panels/entry_panel.h"

#include <string>

#include "console/console.h"
#include "wordlist/list/entry_number.h"

namespace {

// Nothing is presented here: callers draw the counter with the rest of the page and then call
// console::display() once.
void drawCounter(const std::string& text) {
    console::setColor(0, 6);
    console::locate(38, 101);
    console::print("[ Entry: ");
    console::setColor(7, 6);
    console::print(text);
    console::setColor(0, 6);
    console::print(" ]");
}

} // namespace

void drawEntryPanel(EntryNumber n) {
    drawCounter(formatEntryNumber(n));
}

void drawEntryPanelOrUncounted(EntryNumber n) {
    // Entry numbers start at 1, which leaves 0 free to mean that no number is known yet.
    drawCounter(n > 0 ? formatEntryNumber(n) : std::string(uncountedEntry));
}
