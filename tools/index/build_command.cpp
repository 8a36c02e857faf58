// build: the line index from the word list, with the viewer's own build pass.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "line_layout.h"
#include "list_files.h"
#include "list_reader.h"
#include "progress_bar.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Build the line index of the word list in DIR (default: the current folder): every
line again as a 47-byte record, so the viewer reaches any entry with one read. The
viewer builds it at its first lookup; built ahead, the first lookup starts at once.
The index takes 47 bytes on disk for every line of the list (about 47 GB for a
billion lines) and is written under a temporary name that becomes the index's only
once every byte is written. Without room for it on the disk the build does not start.
With --force, an index not built from this list is removed first when there is no
room for two; the list's own index stays until its replacement is complete.

A word list whose first lines are not in the viewer's layout (a three-letter corpus
code, bytes 4-14 free, the word from byte 15) is reported before the build starts.
On a terminal a progress bar shows on standard error.

Options:
  -f, --force   replace an existing line index
  -h, --help    print this help and exit
)";

constexpr option longOptions[] = {{"force", no_argument, nullptr, 'f'}, {nullptr, 0, nullptr, 0}};

// How many of the first lines are looked at before a build, and how many problems are told.
constexpr int linesLookedAt = 10;
constexpr int problemsTold = 3;

// Warns when the first lines of the list are not in the layout: a build would still write 47
// bytes for each of its lines.
void warnAboutLayout(const ListFiles& files) {
    std::FILE* list = std::fopen(wordlistName, "rb");
    if (!list) return; // the build reports it
    ListReader reader(list);
    ListLine line;
    int told = 0, wrong = 0, n = 0;
    while (n < linesLookedAt && reader.next(line)) {
        ++n;
        const std::string problem = layoutProblem(line.head, line.length);
        if (problem.empty()) continue;
        ++wrong;
        if (told++ < problemsTold)
            warn(files.list() + ": line " + std::to_string(n) + ": " + problem + ": " +
                 quoted(line.head, 45));
    }
    std::fclose(list);
    if (wrong > 0)
        warn(std::to_string(wrong) + " of the first " + std::to_string(n) +
             " lines are not in the viewer's layout; the index is built anyway, 47 bytes for "
             "each line (see: tarvolique-index check)");
}

int run(const CommandLine& line, Output& out) {
    const ListFiles files(line.operand(0));
    if (!files.enter()) return exitFailed;
    if (presenceError(lineIndexName) == 0 && !line.has('f'))
        return fail(files.index() +
                    ": a line index is already there (replace it with: tarvolique-index build "
                    "--force)");
    if (const int error = readableFileError(wordlistName)) return failOn(files.list(), error);
    if (fileSize(wordlistName) == 0) return fail(files.list() + ": the word list is empty");
    if (const int error = writableFolderError())
        return failOn(files.folder(), error, "the line index is written beside the word list");

    warnAboutLayout(files);
    // Before a byte is written: an index that cannot fit fails now, not when the disk is full.
    const IndexRoom room = makeRoomForIndex(wordlistName, lineIndexName);
    if (room.removedOther) warn(files.index() + ": " + removedOtherIndexNote);
    if (!room.ok()) return fail(files.index() + ": " + room.problem);
    ProgressBar bar;
    IndexBuildProgress progress;
    if (::isatty(STDERR_FILENO))
        progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
    const IndexBuildResult result = buildIndex(wordlistName, lineIndexName, progress);
    bar.finish();
    if (!result.ok) return fail(files.index() + ": not built: " + result.error);
    out.line("built " + files.index() + ": " + std::to_string(result.records) + " records, " +
             std::to_string(result.records * recordLength) + " bytes");
    return exitOk;
}

} // namespace

const Command buildCommand = {"build",
                              "[--force] [DIR]",
                              "build the line index from the word list",
                              help,
                              "f",
                              longOptions,
                              0,
                              1,
                              run};

} // namespace index_tool
