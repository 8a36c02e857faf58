#include "shell/lookup_command.h"

#include "console/console.h"
#include "filter/filter_panel.h"
#include "filter/line_editor.h"
#include "shell/ascii_case.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/browser.h"

namespace {

const char* const filterTitle =
    "/(released): Case-Insensitive Filter Panel, only matching lines to be shown";

} // namespace

void runLookup() {
    console::setTitle(windowTitle(lookupHint));
    // The main loop read the typed '/'; the panel opens only once that key is up again.
    awaitSlashRelease();
    std::string text = openFilterPanel(3, 3, 9, 107, filterTitle);
    lookupText = asciiLowerCase(text);
    console::display();
    runBrowser();
    // The browser drew over the whole screen; the backdrop at the unchanged view covers it.
    showView();
    console::setTitle(windowTitle(mainHint));
    console::display();
}
