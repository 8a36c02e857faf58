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
    R"(Look TEXT up in the word list in DIR (default: the current folder) as the
viewer does, and print the entry its search finds: the entry counter, the
entry text and the corpus name. The viewer's browser opens with its cursor on
that entry, unless it is among the last 27 entries of the list: then the
browser shows the list's last page, with its cursor on that page's first row
(the entry 27 before the last). TEXT is compared with the entries' words with
A-Z lower-cased; '*' and '#' are ordinary characters. When no entry equals
TEXT, the nearest entry is printed all the same and standard error says so. A
TEXT that begins with '-' comes after "--": tarvolique-index find -- -x

The line index answers at once. Before it is built the word list itself is
searched, as the viewer's browser does meanwhile, and lands on the same entry;
the counter then shows "not counted" for an entry beyond the list's first
8 MiB, whose number only the index knows. The rows are those of grep (see
tarvolique-index grep --help).

Options:
  -a, --all     print every entry equal to TEXT, one a line (a word's corpora)
  -w, --words   print the word alone, without counter, code and corpus name
  -h, --help    print this help and exit

Exit status: 0 when an entry equals TEXT, 1 when none does, 2 on trouble (no
such folder; no word list; a line index unreadable, empty or not built from the
word list beside it; a failed write) or wrong usage.
)";

constexpr option longOptions[] = {{"all", no_argument, nullptr, 'a'},
                                  {"words", no_argument, nullptr, 'w'},
                                  {nullptr, 0, nullptr, 0}};

// What the counter column shows for an entry whose number is not known without the index.
constexpr const char* uncounted = "  not counted";
static_assert(std::char_traits<char>::length(uncounted) == 13, "as wide as a counter");

// One row of output: the browser's row, or with --words the word alone. `n` 0: an entry
// whose number is not known.
std::string rowFor(const Entry& entry, EntryNumber n, bool words) {
    if (words) return std::string(wordsText(entry));
    if (n > 0) return browserRow(entry, n);
    return uncounted + browserRow(entry, 1).substr(13);
}

// Every entry equal to `text`, from the first one on; gives how many there were.
int64_t printEqualEntries(const IndexReader& index, std::string_view text, bool words,
                          Output& out) {
    int64_t printed = 0;
    for (EntryNumber n = startEntryFor(index, text); n <= index.count; ++n) {
        const Entry entry = entryAt(index, n);
        if (!entryMatches(entry, text) || !out.line(rowFor(entry, n, words))) break;
        ++printed;
    }
    return printed;
}

// The same over the list's own lines: from the line the search lands on, the entry number known
// when the list's first bytes hold it.
int64_t printEqualLines(const ListLines& lines, int64_t start, EntryNumber n, std::string_view text,
                        bool words, Output& out) {
    int64_t printed = 0;
    for (int64_t at = start; at < lines.size(); at = lines.nextLine(at)) {
        const Entry entry = lines.entryAt(at);
        if (!entryMatches(entry, text) || !out.line(rowFor(entry, n, words))) break;
        ++printed;
        if (n > 0) ++n;
    }
    return printed;
}

// The entry and its status, told as the index's own lookup tells it.
int answer(bool all, bool equal, int64_t printedAll, std::string_view text, Output& out) {
    if (all) equal = printedAll > 0;
    if (!equal && !out.failed())
        fail(all ? "no entry equals " + quoted(text)
                 : "no entry equals " + quoted(text) +
                       "; shown is the nearest one, which the viewer's search finds");
    return equal ? exitOk : exitNotFound;
}

// find before the index is built: the binary search over the list's bytes.
int findInList(const ListFiles& files, const std::string& text, bool all, bool words, Output& out) {
    std::string why;
    const ListLines lines = ListLines::open(wordlistName, why);
    if (!lines.isOpen()) return failWith(files.list(), why);
    if (lines.empty()) return fail(files.list() + ": the word list is empty");
    const int64_t start = listJumpSearch(lines, text);
    if (lines.overlong())
        return failWith(files.list(), "a line of more than a mebibyte is in the search's way",
                        "the index finds it: " + files.command("build"));
    // The entry number of a line in the list's first megabytes, counted; further on, unknown.
    const int64_t before = lines.linesBetween(0, start);
    const EntryNumber n = before >= 0 ? before + 1 : 0;
    int status;
    if (all) {
        status = answer(true, false, printEqualLines(lines, start, n, text, words, out), text, out);
    } else {
        const Entry entry = lines.entryAt(start);
        status = out.line(rowFor(entry, n, words))
                     ? answer(false, entryMatches(entry, text), 0, text, out)
                     : exitTrouble;
    }
    noteMissingIndex(files);
    return status;
}

int run(const CommandLine& line, Output& out) {
    const std::string text = line.operand(0);
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitTrouble;
    const bool all = line.has('a'), words = line.has('w');
    int64_t count = 0;
    EntrySource source;
    if (const int status = chooseEntrySource(files, source, count)) return status;
    if (source == EntrySource::list) return findInList(files, text, all, words, out);
    IndexReader index;
    if (!openIndex(lineIndexName, index)) return failOn(files.index(), errno);

    int status;
    if (all) {
        status = answer(true, false, printEqualEntries(index, text, words, out), text, out);
    } else {
        const EntryNumber n = startEntryFor(index, text);
        const Entry entry = entryAt(index, n);
        status = out.line(rowFor(entry, n, words))
                     ? answer(false, entryMatches(entry, text), 0, text, out)
                     : exitTrouble;
    }
    closeIndex(index);
    return status;
}

} // namespace

const Command findCommand = {"find",
                             "[OPTION]... [--] TEXT [DIR]",
                             "print the entry the viewer's lookup finds",
                             help,
                             "aw",
                             longOptions,
                             1,
                             2,
                             run};

} // namespace index_tool
