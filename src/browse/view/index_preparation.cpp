// Deciding, before a browser run, whether the index is used, built behind the browser or built
// first.
#include "browse/view/index_preparation.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>

#include "browse/jobs/index_build_job.h"
#include "browse/view/escape_tap.h"
#include "browse/view/watched_build.h"
#include "console/console.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"

namespace {

PreparedIndex failed(IndexState state, std::string reason) {
    console::playTones(errorCue);
    PreparedIndex prepared;
    prepared.state = state;
    prepared.reason = std::move(reason);
    return prepared;
}

// Why a file that is there but no regular file cannot serve.
const char* notRegular(const struct stat& file) {
    return S_ISDIR(file.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
}

// Why the build failed, in the system's words where it has them.
std::string buildProblem(const IndexBuildResult& built) {
    struct stat list;
    if (built.listUnusable && ::stat(wordlistName, &list) == 0 && list.st_size == 0)
        return "it is empty";
    return built.reason.empty() ? reasonIn(built.error) : built.reason;
}

} // namespace

std::string reasonIn(const std::string& message) {
    const size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

PreparedIndex preparedFromBuild(const IndexBuildResult& built, bool listMissing) {
    if (built.cancelled) {
        PreparedIndex prepared;
        prepared.state = IndexState::cancelled;
        return prepared;
    }
    if (!built.ok) {
        PreparedIndex prepared = failed(built.listUnusable  ? IndexState::noWordList
                                        : built.listChanged ? IndexState::listChanged
                                                            : IndexState::notBuilt,
                                        buildProblem(built));
        prepared.wordlistWasMissing = listMissing;
        prepared.foreignIndex = foreignOwnerClause(wordlistName, lineIndexName);
        prepared.emptyWordlistLeft = listMissing && console::fileExists(wordlistName);
        return prepared;
    }
    PreparedIndex prepared;
    prepared.entryCount = built.records;
    prepared.state = IndexState::ready;
    prepared.outOfOrder = built.outOfOrder;
    return prepared;
}

PreparedIndex prepareIndex(IndexBuildSlot* slot, bool browseWhileBuilding) {
    forgetKeyEvents();
    // A build a lookup left running that has ended since: its index is there now, or the
    // lookup builds again and meets what stopped it.
    if (slot && slot->job && slot->job->done()) slot->job.reset();
    // What a build of either index killed on its way left (its process no longer holds its
    // file) goes first.
    removeStalePartialIndexes(lineIndexName);
    removeStalePartialIndexes(ngramIndexPathFor(lineIndexName));
    // An index is used as it is, for as many whole records as it holds, unless it was built from
    // another list than the one beside it. Only a regular file is opened: a pipe of that name
    // would never answer. One without a single whole record cannot be browsed: the error cue
    // says so, as for a missing word list.
    struct stat index;
    const bool indexThere = ::stat(lineIndexName, &index) == 0;
    if (indexThere && !S_ISREG(index.st_mode))
        return failed(IndexState::indexUnreadable, notRegular(index));
    if (indexThere && !indexIsStale(wordlistName, lineIndexName)) {
        LineIndex opened = openLineIndex(lineIndexName);
        if (!opened.isOpen()) return failed(IndexState::indexUnreadable, opened.openProblem);
        const int64_t records = opened.entryCount;
        closeLineIndex(opened);
        if (records == 0) return failed(IndexState::noWholeRecord, {});
        PreparedIndex prepared;
        prepared.entryCount = records;
        prepared.state = IndexState::ready;
        return prepared;
    }
    // Only a regular file is read (a pipe of the list's name would never end). Opening the list
    // the console's way creates a missing one, empty: the sign a lookup without a word list
    // leaves behind (where the folder can take it).
    struct stat list;
    const bool listThere = ::stat(wordlistName, &list) == 0;
    const bool listMissing = !listThere && errno == ENOENT;
    if (listThere && !S_ISREG(list.st_mode))
        return failed(IndexState::noWordList, notRegular(list));
    const console::File file = console::openBinary(wordlistName);
    if (file != 0) console::closeFile(file);
    // A list with lines can be browsed while its index builds behind; a missing or empty one
    // goes the watched way, which fails at once and says why.
    if (slot && browseWhileBuilding && listThere && list.st_size > 0) {
        if (slot->job &&
            (slot->job->wordlistPath() != wordlistName || slot->job->indexPath() != lineIndexName))
            slot->job.reset();
        if (!slot->job) {
            try {
                slot->job =
                    std::make_unique<IndexBuildJob>(wordlistName, lineIndexName, slot->reads);
            } catch (const std::system_error& e) { // no thread to be had
                IndexBuildResult built;
                built.reason = "cannot start a thread: " + e.code().message();
                return preparedFromBuild(built);
            }
        }
        PreparedIndex prepared;
        prepared.state = IndexState::building;
        return prepared;
    }
    return preparedFromBuild(buildWhileWatching(wordlistName, lineIndexName, slot), listMissing);
}

int64_t prepareLineIndex() {
    return prepareIndex().entryCount;
}
