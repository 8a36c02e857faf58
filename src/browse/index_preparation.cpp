#include "browse/index_preparation.h"

#include "console/console.h"
#include "wordlist/index_builder.h"
#include "wordlist/line_index.h"
#include "wordlist/wordlist_files.h"

int64_t prepareLineIndex() {
    // An existing index is used as it is, for as many whole records as it holds. One without a
    // single whole record cannot be browsed: the error cue says so, as for a missing word list.
    if (console::fileExists(lineIndexName)) {
        const int64_t count = existingEntryCount(lineIndexName);
        if (count == 0) console::playTones(errorCue);
        return count;
    }
    // Opening the list the console's way creates a missing one, empty: the sign a lookup
    // without a word list leaves behind.
    const console::File list = console::openBinary(wordlistName);
    if (list != 0) console::closeFile(list);
    const IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName);
    if (!built.ok) {
        console::playTones(errorCue);
        return 0;
    }
    return built.records;
}
