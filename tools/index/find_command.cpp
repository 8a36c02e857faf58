// find: the entry the viewer's lookup finds for a text, with the viewer's own jump search.
#include <cerrno>
#include <string>

#include "commands.h"
#include "list_files.h"
#include "output.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Look TEXT up in the line index in DIR (default: the current folder) as the
viewer does, and print the entry its search finds: the entry counter, the
entry text and the corpus name. The viewer's browser opens with its cursor on
that entry, unless it is among the last 27 entries of the list: then the
browser shows the list's last page, with its cursor on that page's first row
(the entry 27 before the last). TEXT is compared with the entries' words with
A-Z lower-cased; '*' and '#' are ordinary characters. When no entry equals
TEXT, the nearest entry is printed all the same and standard error says so. A
TEXT that begins with '-' comes after "--": tarvolique-index find -- -x

Options:
  -a, --all     print every entry equal to TEXT, one a line (a word's corpora)
  -h, --help    print this help and exit

Exit status: 0 when an entry equals TEXT, 1 when none does, 2 on trouble (no
such folder; a line index missing, unreadable, empty or not built from the word
list beside it; a failed write) or wrong usage.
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
    if (!files.enter()) return exitTrouble;
    int64_t count = 0;
    if (const int status = checkUsableIndex(files, count)) return status;
    IndexReader index;
    if (!openIndex(lineIndexName, index)) return failOn(files.index(), errno);

    bool equal = false;
    if (line.has('a')) {
        equal = printEqualEntries(index, text, out) > 0;
        if (!equal && !out.failed()) fail("no entry equals " + quoted(text));
    } else {
        const EntryNumber n = startEntryFor(index, text);
        const Entry entry = entryAt(index, n);
        equal = entryMatches(entry, text);
        if (out.line(browserRow(entry, n)) && !equal)
            fail("no entry equals " + quoted(text) +
                 "; shown is the nearest one, which the viewer's search finds");
    }
    closeIndex(index);
    return equal ? exitOk : exitNotFound;
}

} // namespace

const Command findCommand = {"find",
                             "[--all] [--] TEXT [DIR]",
                             "print the entry the viewer's lookup finds",
                             help,
                             "a",
                             longOptions,
                             1,
                             2,
                             run};

} // namespace index_tool
