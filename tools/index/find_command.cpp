// find: the entry the viewer opens on for a text, with the viewer's own jump search.
#include <cerrno>
#include <string>

#include "commands.h"
#include "list_files.h"
#include "output.h"
#include "wordlist/index_freshness.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Look TEXT up in the line index in DIR (default: the current folder) as the
viewer does, and print the entry its browser opens on: the entry counter, the
entry text and the corpus name. TEXT is compared with the entries' words with
A-Z lower-cased; '*' and '#' are ordinary characters. When no entry equals
TEXT, the nearest entry is printed all the same and standard error says so. A
TEXT that begins with '-' comes after "--": tarvolique-index find -- -x

Options:
  -a, --all     print every entry equal to TEXT, one a line (a word's corpora)
  -h, --help    print this help and exit

Exit status: 0 when an entry equals TEXT, 1 when none does or on a failure, 2
on wrong usage.
)";

constexpr option longOptions[] = {{"all", no_argument, nullptr, 'a'}, {nullptr, 0, nullptr, 0}};

// Every entry equal to `text`, from the first one on; gives how many there were.
int64_t printEqualEntries(const IndexReader& index, std::string_view text, Output& out) {
    int64_t printed = 0;
    for (EntryNumber n = startEntryFor(index, text); n <= index.count; ++n) {
        const Entry entry = entryAt(index, n);
        if (!entryMatches(entry, text) || !out.line(browserRow(entry, n))) break;
        ++printed;
    }
    return printed;
}

int run(const CommandLine& line, Output& out) {
    const std::string text = line.operand(0);
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitFailed;
    if (const int error = readableFileError(lineIndexName))
        return failOn(files.index(), error,
                      error == ENOENT ? "build it with: tarvolique-index build" : "");
    if (indexIsStale(wordlistName, lineIndexName))
        return fail(files.index() + ": not built from the word list " + files.list() +
                    " beside it (rebuild it with: tarvolique-index build --force)");
    IndexReader index;
    if (!openIndex(lineIndexName, index)) return failOn(files.index(), errno != 0 ? errno : EIO);
    if (index.count < 1) {
        closeIndex(index);
        return fail(files.index() + ": holds no whole 47-byte record (build it again with: "
                                    "tarvolique-index build --force)");
    }

    bool equal = false;
    if (line.has('a')) {
        equal = printEqualEntries(index, text, out) > 0;
        if (!equal) fail("no entry equals " + quoted(text));
    } else {
        const EntryNumber n = startEntryFor(index, text);
        const Entry entry = entryAt(index, n);
        out.line(browserRow(entry, n));
        equal = entryMatches(entry, text);
        if (!equal)
            fail("no entry equals " + quoted(text) +
                 "; shown is the nearest one, where the viewer opens");
    }
    closeIndex(index);
    return equal ? exitOk : exitFailed;
}

} // namespace

const Command findCommand = {"find",
                             "[--all] [--] TEXT [DIR]",
                             "print the entry the viewer opens on",
                             help,
                             "a",
                             longOptions,
                             1,
                             2,
                             run};

} // namespace index_tool
