#include "browse/index_preparation.h"

#include "browse/escape_tap.h"
#include "browse/watched_build.h"
#include "console/console.h"
#include "wordlist/index_freshness.h"
#include "wordlist/line_index.h"
#include "wordlist/wordlist_files.h"

PreparedIndex prepareIndex() {
    forgetKeyEvents();
    PreparedIndex prepared;
    // An index is used as it is, for as many whole records as it holds, unless its word list
    // has changed since it was built. One without a single whole record cannot be browsed: the
    // error cue says so, as for a missing word list.
    if (console::fileExists(lineIndexName) && !indexIsStale(wordlistName, lineIndexName)) {
        prepared.entryCount = existingEntryCount(lineIndexName);
        prepared.state = prepared.entryCount > 0 ? IndexState::ready : IndexState::noWholeRecord;
        if (prepared.entryCount == 0) console::playTones(errorCue);
        return prepared;
    }
    // Opening the list the console's way creates a missing one, empty: the sign a lookup
    // without a word list leaves behind.
    prepared.wordlistWasMissing = !console::fileExists(wordlistName);
    const console::File list = console::openBinary(wordlistName);
    if (list != 0) console::closeFile(list);
    const IndexBuildResult built = buildWhileWatching(wordlistName, lineIndexName);
    if (built.cancelled) {
        prepared.state = IndexState::cancelled;
        return prepared;
    }
    if (!built.ok) {
        console::playTones(errorCue);
        prepared.state = built.listUnusable ? IndexState::noWordList : IndexState::notBuilt;
        prepared.reason = built.error;
        return prepared;
    }
    prepared.entryCount = built.records;
    prepared.state = IndexState::ready;
    return prepared;
}

int64_t prepareLineIndex() {
    return prepareIndex().entryCount;
}
