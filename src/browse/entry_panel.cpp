/*
 * Prints the counter in three pieces, since the number takes colour 7 and its brackets colour 0.
 */
#include "browse/entry_panel.h"

#include "console/console.h"
#include "wordlist/list/entry_number.h"

void drawEntryPanel(EntryNumber n) {
    console::setColor(0, 6);
    console::locate(38, 101);
    console::print("[ Entry: ");
    console::setColor(7, 6);
    console::print(formatEntryNumber(n));
    console::setColor(0, 6);
    console::print(" ]");
}
