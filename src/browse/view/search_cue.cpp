// Runs the jump search and plays its cue after it.
#include "browse/view/search_cue.h"

#include "console/console.h"

EntryNumber jumpSearch(const LineIndex& index, int64_t entryCount, std::string_view lookupText) {
    const EntryNumber found = jumpSearchSilent(index, entryCount, lookupText);
    console::playTones(searchCue);
    return found;
}
