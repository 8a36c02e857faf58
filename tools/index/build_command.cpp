// build: the line index from the word list, with the viewer's own build pass.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "line_layout.h"
#include "list_files.h"
#include "list_reader.h"
#include "progress_bar.h"
#include "wordlist/index_freshness.h"
#include "wordlist/ngram_builder.h"
#include "wordlist/ngram_index.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Build the line index of the word list in DIR (default: the current folder): every
line again as a 47-byte record, so the viewer reaches any entry with one read. The
viewer builds it at its first lookup; built ahead, the first lookup starts at once.
The index takes 47 bytes on disk for every line of the list (about 47 GB for a
billion lines) and is written under a temporary name that becomes the index's only
once every byte is written.

A word list whose first lines are not in the viewer's layout (a three-letter corpus
code, bytes 4-14 free, the word from byte 15) is reported before the build starts.
On a terminal a progress bar shows on standard error.

With --ngrams it also writes the n-gram index beside it (the list's name followed by
".ngrams"): the byte pairs and triples of every key and each key's length, with which
grep and the viewer answer a pattern holding two literal characters side by side, or
of a fixed length, without reading the whole list. It takes about a tenth of the line
index's room; the line index is built first when it is missing.

Options:
  -f, --force   replace an existing line index (and n-gram index)
  -n, --ngrams  build the n-gram index too
  -h, --help    print this help and exit
)";

constexpr option longOptions[] = {{"force", no_argument, nullptr, 'f'},
                                  {"ngrams", no_argument, nullptr, 'n'},
                                  {nullptr, 0, nullptr, 0}};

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

// The n-gram index from the line index, with its own progress bar.
int buildNgrams(const ListFiles& files, Output& out) {
    const std::string shown = ngramIndexPathFor(files.index());
    ProgressBar bar;
    NgramBuildProgress progress;
    if (::isatty(STDERR_FILENO))
        progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
    const NgramBuildResult result =
        buildNgramIndex(wordlistName, lineIndexName, ngramIndexPathFor(lineIndexName), progress);
    bar.finish();
    if (!result.ok) return fail(shown + ": not built: " + result.error);
    out.line("built " + shown + ": " + std::to_string(result.entries) + " entries, " +
             std::to_string(result.grams) + " grams, " + std::to_string(result.fileBytes) +
             " bytes");
    return exitOk;
}

int run(const CommandLine& line, Output& out) {
    const ListFiles files(line.operand(0));
    if (!files.enter()) return exitFailed;
    const bool force = line.has('f'), ngrams = line.has('n');
    const bool haveIndex = presenceError(lineIndexName) == 0;
    if (haveIndex && !force && !ngrams)
        return fail(files.index() +
                    ": a line index is already there (replace it with: tarvolique-index build "
                    "--force)");
    if (ngrams && !force && presenceError(ngramIndexPathFor(lineIndexName).c_str()) == 0)
        return fail(ngramIndexPathFor(files.index()) +
                    ": an n-gram index is already there (replace it with: tarvolique-index "
                    "build --ngrams --force)");
    if (const int error = readableFileError(wordlistName)) return failOn(files.list(), error);
    if (fileSize(wordlistName) == 0) return fail(files.list() + ": the word list is empty");
    if (const int error = writableFolderError())
        return failOn(files.folder(), error, "the line index is written beside the word list");
    if (haveIndex && !force && indexIsStale(wordlistName, lineIndexName))
        return fail(files.index() + ": not built from the word list " + files.list() +
                    " beside it (rebuild it with: tarvolique-index build --ngrams --force)");

    if (!haveIndex || force) {
        warnAboutLayout(files);
        ProgressBar bar;
        IndexBuildProgress progress;
        if (::isatty(STDERR_FILENO))
            progress = [&bar](int64_t done, int64_t total) { bar.show(done, total); };
        const IndexBuildResult result = buildIndex(wordlistName, lineIndexName, progress);
        bar.finish();
        if (!result.ok) return fail(files.index() + ": not built: " + result.error);
        out.line("built " + files.index() + ": " + std::to_string(result.records) + " records, " +
                 std::to_string(result.records * recordLength) + " bytes");
    }
    return ngrams ? buildNgrams(files, out) : exitOk;
}

} // namespace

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
