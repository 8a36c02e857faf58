// grep: the viewer's wildcard filter for terminals and scripts.
#include "commands.h"
#include "index_grep.h"
#include "list_files.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Print the entries of the line index in DIR (default: the current folder) whose
words match PATTERN, in list order, as the viewer's filter shows them: the
entry counter, the entry text and the corpus name. Words are compared with A-Z
lower-cased. In PATTERN, '*' matches any run of characters (none included) and
'#' exactly one character; every other character matches itself, so a PATTERN
without them matches one word exactly. Quote the pattern so that the shell
leaves '*' and '#' alone. Each entry is written as soon as the search finds it.
An n-gram index beside the line index (build --ngrams) answers patterns with
two literal characters side by side, ending in literal characters, or of a
fixed length, without a scan, when that reads less than the scan would.

Options:
  -c, --count   print only the number of matching entries
  -h, --help    print this help and exit

Exit status: 0 when an entry matched, 1 when none did, 2 on trouble (no such
folder; a line index missing, unreadable, empty or not built from the word list
beside it; a failed write) or wrong usage. Output stops at the first write that
fails.
)";

constexpr option longOptions[] = {{"count", no_argument, nullptr, 'c'}, {nullptr, 0, nullptr, 0}};

int run(const CommandLine& line, Output& out) {
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitTrouble;
    int64_t count = 0;
    if (const int status = checkUsableIndex(files, count)) return status;
    return runGrep(line.operand(0), line.has('c'), lineIndexName, files.index(), count, out);
}

} // namespace

const Command grepCommand = {"grep",
                             "[--count] [--] PATTERN [DIR]",
                             "print the entries matching PATTERN",
                             help,
                             "c",
                             longOptions,
                             1,
                             2,
                             run};

} // namespace index_tool
