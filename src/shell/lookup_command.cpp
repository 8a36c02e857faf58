// From '/' to the browser: the filter panel, the looked-up text and the run.
#include "shell/lookup_command.h"

#include "browse/view/browser.h"
#include "browse/view/filter_view.h"
#include "browse/view/index_preparation.h"
#include "browse/view/lookup_query.h"
#include "console/console.h"
#include "filter/line_editor.h"
#include "shell/startup.h"
#include "wordlist/pattern/word_regex.h"

namespace {

const char* const filterTitle =
    "/(released): Case-Insensitive Filter Panel, only matching lines to be shown";
const char* const expressionProblem = "Not a regular expression: ";

} // namespace

std::string runLookup(const ProgramState& program, FilterPanel& filter, IndexBuildSlot& builds,
                      BackgroundNgramBuild& ngrams) {
    console::setTitle(windowTitle(program, lookupHint));
    // The main loop read the typed '/'; the panel opens only once that key is up again.
    awaitSlashRelease();
    ngrams.startWhenNeeded();
    drawNgramStatusBelowFilterPanel(ngramStatusLine(ngrams.status(), false));
    const std::string text = openFilterPanel(filter, 3, 3, 9, 107, filterTitle, program.loopRate);
    const std::string lookupText = lookupTextOf(text);
    // An expression that is not well-formed runs nothing: the panel says why until a key comes.
    const LookupQuery query = readLookupText(lookupText);
    if (query.kind == LookupQuery::Kind::regex) {
        const WordRegex regex(query.text);
        if (!regex.ok()) {
            showFilterPanelProblem(3, 3, 107, expressionProblem + regex.error());
            console::playTones(errorCue);
            console::waitForKeyPress();
            return lookupText;
        }
    }
    console::display();
    runBrowser(lookupText, program.loopRate, {}, {}, &builds, &ngrams);
    // A line index built by this lookup makes the n-gram index's turn come.
    ngrams.startWhenNeeded();
    return lookupText;
}
