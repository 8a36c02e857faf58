// build: the line index from the word list, with the viewer's own build pass.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "index_building.h"
#include "list_files.h"
#include "ngram_check.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Build the line index of the word list in DIR (default: the current folder):
every line again as a 47-byte record, so the viewer reaches any entry with
one read. The viewer builds it at its first lookup; built ahead, the first
lookup starts at once. The index takes 47 bytes on disk for every line of
the list (about 47 GB for a billion lines) and is written under a temporary
name that becomes the index's only once every byte is written. Without room
for it on the disk the build does not start. With --force, an index not
built from this list is removed first when there is no room for two; the
list's own index stays until its replacement is complete.

A word list whose first lines are not in the viewer's layout (a three-letter
corpus code, bytes 4-14 free, the word from byte 15) is reported before the
build starts, and the first line out of key order once it is done (a lookup
in a list out of order may land away from its word). On a terminal a progress
bar shows on standard error. An index that is already there is left alone:
built from this word list, the build has nothing to do; built from another list
or before the list was changed, --force replaces it.

A build stopped by a signal (Ctrl+C, SIGTERM, SIGHUP) or by an error removes its
temporary file; so does any later command for the files of a build that no
longer runs.

A link at an index's name is followed (the index written where it points) only
when you or root made it, and only to a regular file of yours or to nothing;
a word list changed while its index is built leaves no index.

Exit status: 0 when the index is built or already built from this word list, 2
when it is not (an existing index of another list, a word list that cannot be
read or that changed during the build, a link not followed, a write that
failed); a build stopped by a signal ends by that signal.

With --ngrams it also writes the n-gram index beside it (the list's name
followed by ".ngrams"): the byte pairs and triples of every key and each key's
length, with which grep and the viewer answer a pattern holding two literal
characters side by side, or of a fixed length, without reading the whole list,
and every key by its letters, with which anagram answers at once. It takes
about an eighth of the line index's room; the line index is built first when it
is missing.

Options:
  -f, --force   replace an existing line index (and n-gram index)
  -n, --ngrams  build the n-gram index too
  -h, --help    print this help and exit
)";

constexpr option longOptions[] = {{"force", no_argument, nullptr, 'f'},
                                  {"ngrams", no_argument, nullptr, 'n'},
                                  {nullptr, 0, nullptr, 0}};

// Warns when the first lines of the list are not in the layout: a build would still write 47
// bytes for each of its lines. The viewer's build panel shows the same warnings.
void warnAboutLayout(const ListFiles& files) {
    const FirstLinesLayout layout = lookAtFirstLines(wordlistName, terminalTakesUtf8());
    for (const std::string& warning : layoutWarnings(layout, files.list()))
        warn(files.withDirInHints(warning));
}

// A build stopped by a signal: says so, and ends as the signal would have ended the program.
int endStoppedBuild(const std::string& shown) {
    return endStopped(shown, "not built");
}

// An index is there already: says whose it is. Built from this list (or by an earlier version
// from a list not touched since), the build has nothing to do.
int reportExistingIndex(const ListFiles& files, Output& out) {
    const std::string again = "build it again with: " + files.command("build --force");
    const std::string records = std::to_string(fileSize(lineIndexName) / recordLength);
    switch (indexStanding(wordlistName, lineIndexName)) {
    case IndexStanding::listsOwn:
        out.line(files.index() + ": already built from this word list, " + records + " records (" +
                 again + ")");
        return exitOk;
    case IndexStanding::olderRule:
        out.line(files.index() + ": already there, " + records +
                 " records, made after the word list was last changed (as a copy or an earlier "
                 "version makes it); used as it is (" +
                 again + " to mark it as this list's own)");
        return exitOk;
    case IndexStanding::notTheLists:
    case IndexStanding::foreign:
        return failWith(files.index(),
                        "a line index not built from the word list " + files.list() +
                            " beside it is there" + standingDetail(wordlistName, lineIndexName),
                        "rebuild it with: " + files.command("build --force"));
    default: // no word list: told below
        return -1;
    }
}

// An n-gram index is there already: the list's, with nothing to do, or why not and how to
// replace it.
int reportExistingNgrams(const ListFiles& files, bool haveIndex, Output& out) {
    const std::string shown = ngramIndexPathFor(files.index());
    const std::string replace = "replace it with: " + files.command("build --ngrams --force");
    const int64_t entries = haveIndex ? fileSize(lineIndexName) / recordLength : -1;
    const NgramCheck check =
        checkNgramIndex(ngramIndexPathFor(lineIndexName), wordlistName, lineIndexName, entries);
    if (check.problem.empty()) {
        out.line(shown + ": already built from this word list, " + std::to_string(check.grams) +
                 " grams (" + replace + ")");
        return exitOk;
    }
    // The check names the file first, and may end with its own hint: the reason alone.
    std::string reason = withFolder(check.problem, files.list());
    if (reason.starts_with(shown + ": ")) reason.erase(0, shown.size() + 2);
    if (const size_t hint = reason.find(" (rebuild it with"); hint != std::string::npos)
        reason.resize(hint);
    return failWith(shown, "an unusable n-gram index is there: " + reason, replace);
}

// Whose the index at `path` is, when another's stood in the way of a build ("; the index there
// belongs to mallory (uid 1001), neither you nor the word list's owner"); empty otherwise.
std::string foreignNote(const char* path) {
    const std::string owner = foreignOwnerClause(wordlistName, path);
    return owner.empty() ? owner : "; the index there " + owner;
}

// The n-gram index from the line index, with its own progress bar.
int buildNgrams(const ListFiles& files, Output& out) {
    const std::string shown = ngramIndexPathFor(files.index());
    ProgressBar bar;
    NgramBuildProgress progress;
    if (::isatty(STDERR_FILENO))
        progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
    NgramBuildResult result;
    {
        const StopOnSignals stopOnSignals;
        result = buildNgramIndex(wordlistName, lineIndexName, ngramIndexPathFor(lineIndexName),
                                 progress, &stopRequested);
    }
    bar.finish();
    if (result.cancelled) return endStoppedBuild(shown);
    if (!result.ok)
        return failWith(shown, "not built: " + result.error +
                                   foreignNote(ngramIndexPathFor(lineIndexName).c_str()));
    out.line("built " + shown + ": " + std::to_string(result.entries) + " entries, " +
             std::to_string(result.grams) + " grams, " + std::to_string(result.fileBytes) +
             " bytes");
    return exitOk;
}

int run(const CommandLine& line, Output& out) {
    const ListFiles files(line.operand(0));
    if (!files.enter()) return exitTrouble;
    return buildInFolder(files, line.has('f'), line.has('n'), out);
}

} // namespace

int buildInFolder(const ListFiles& files, bool force, bool ngrams, Output& out) {
    // A dangling link at a name is built through: the file goes where it points.
    const bool haveIndex = presentThroughLinks(lineIndexName);
    const std::string ngramPath = ngramIndexPathFor(lineIndexName);
    // Nothing is built over a link someone else planted, nor through one to a file not the user's.
    if (const std::string why = unbuildableLink(lineIndexName); !why.empty())
        return failWith(files.index(), why);
    if (ngrams)
        if (const std::string why = unbuildableLink(ngramPath.c_str()); !why.empty())
            return failWith(ngramIndexPathFor(files.index()), why);
    if (ngrams && !force && presentThroughLinks(ngramPath.c_str()))
        return reportExistingNgrams(files, haveIndex, out);
    if (haveIndex && !force) {
        if (const std::string why = readProblem(lineIndexName); !why.empty())
            return failWith(files.index(), why);
        if (!ngrams) {
            if (const int status = reportExistingIndex(files, out); status >= 0) return status;
        } else if (indexIsStale(wordlistName, lineIndexName)) {
            return failWith(files.index(),
                            "not built from the word list " + files.list() + " beside it" +
                                standingDetail(wordlistName, lineIndexName),
                            "rebuild it with: " + files.command("build --ngrams --force"));
        }
    }
    if (const std::string why = readProblem(wordlistName); !why.empty())
        return failWith(files.list(), why);
    if (fileSize(wordlistName) == 0) return fail(files.list() + ": the word list is empty");
    if (haveIndex && !force) {
        // Only the n-gram index is to be written.
        if (const int error = writableFolderError(ngramPath.c_str()))
            return failOn(files.folder(), error,
                          "the n-gram index is written beside the word list");
    } else if (const int error = writableFolderError(lineIndexName)) {
        return failOn(files.folder(), error, "the line index is written beside the word list");
    }

    if (!haveIndex || force) {
        warnAboutLayout(files);
        // Before a byte is written: an index that cannot fit fails now, not when the disk is full.
        const IndexRoom room = makeRoomForIndex(wordlistName, lineIndexName);
        if (room.removedOther) warn(files.index() + ": " + removedOtherIndexNote);
        if (!room.ok()) return fail(files.index() + ": " + room.problem);
        ProgressBar bar;
        IndexBuildProgress progress;
        if (::isatty(STDERR_FILENO))
            progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
        IndexBuildResult result;
        {
            const StopOnSignals stopOnSignals;
            result = buildIndex(wordlistName, lineIndexName, progress, &stopRequested);
        }
        bar.finish();
        if (result.cancelled) return endStoppedBuild(files.index());
        if (!result.ok) {
            if (result.listUnusable) return failWith(files.list(), result.reason);
            if (result.listChanged)
                return failWith(files.index(), std::string("not built: ") + listChangedWhileBuilt,
                                "build it again with: tarvolique-index build");
            return failWith(files.index(),
                            "not built: " + result.reason + foreignNote(lineIndexName));
        }
        out.line("built " + files.index() + ": " + std::to_string(result.records) + " records, " +
                 std::to_string(result.records * recordLength) + " bytes");
        if (result.outOfOrder.found())
            warn(files.withDirInHints(
                keyOrderWarning(result.outOfOrder, files.list(), terminalTakesUtf8())));
    }
    return ngrams ? buildNgrams(files, out) : exitOk;
}

const Command buildCommand = {"build",
                              "[--force] [--ngrams] [DIR]",
                              "build the line index from the word list",
                              help,
                              "fn",
                              longOptions,
                              0,
                              1,
                              run};

} // namespace index_tool
