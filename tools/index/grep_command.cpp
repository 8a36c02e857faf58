// grep: the viewer's wildcard filter for terminals and scripts.
#include "commands.h"
#include "index_grep.h"
#include "list_files.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Print the entries of the word list in DIR (default: the current folder) whose
words match PATTERN, in list order, as the viewer's filter shows them. Words
are compared with A-Z lower-cased. In PATTERN, '*' matches any run of
characters (none included) and '#' exactly one character; every other
character matches itself, so a PATTERN without them matches one word exactly.
Quote the pattern so that the shell leaves '*' and '#' alone. Each entry is
written as soon as the search finds it. The line index finds the entries of a
PATTERN that begins with literal characters without reading the whole list; an
n-gram index beside it (build --ngrams) answers patterns with two literal
characters side by side, ending in literal characters, or of a fixed length,
without a scan, when that reads less than the scan would. Before the line
index is built, the word list itself is scanned.

A row holds three columns:
  - columns 1-13, the entry counter: the entry's number with commas
    (0,000,000,042); then two spaces;
  - columns 16-60, the entry text: the list's line as the viewer shows it,
    its first 45 bytes padded with spaces (a line of exactly 46 bytes shows
    all 46 and moves the rest of its row one column on); a text with
    characters of more than one byte in UTF-8 is followed by one space for
    each byte they save, so that on a terminal the next column stays in place;
  - from column 62, after a space, the corpus name of the code in bytes 1-3
    (the code itself when the legend has no corpus of that code).
Trailing spaces are cut. With --words a row is the entry text alone.

With -E, PATTERN is a regular expression in RE2's syntax, matched against the
whole word (as if it began with ^ and ended with $: write '.*ique' for the
words ending in "ique"); A-Z stand for a-z there too, in classes and ranges as
well. The strings every match must hold narrow it through the n-gram index;
an expression without any is matched against every line of the list.
  tarvolique-index grep -E '[^aeiou]{3}.*(ing|ed)'

Options:
  -c, --count   print only the number of matching entries
  -E, --regex   read PATTERN as a regular expression
  -w, --words   print the entry text alone, without counter and corpus name
  -h, --help    print this help and exit

Exit status: 0 when an entry matched, 1 when none did, 2 on trouble (no such
folder; no word list; a line index unreadable, empty or not built from the word
list beside it; a failed write), wrong usage or an expression that is not
well-formed. Output stops at the first write that fails.
)";

constexpr option longOptions[] = {{"count", no_argument, nullptr, 'c'},
                                  {"words", no_argument, nullptr, 'w'},
                                  {"regex", no_argument, nullptr, 'E'},
                                  {nullptr, 0, nullptr, 0}};

int run(const CommandLine& line, Output& out) {
    const PatternSyntax syntax = line.has('E') ? PatternSyntax::regex : PatternSyntax::wildcards;
    if (syntax == PatternSyntax::regex) {
        const WordRegex regex(line.operand(0));
        if (!regex.ok())
            return failWith(quoted(line.operand(0)),
                            "not a well-formed regular expression: " + regex.error());
    }
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitTrouble;
    const RowForm form =
        line.has('c') ? RowForm::countOnly : (line.has('w') ? RowForm::words : RowForm::rows);
    int64_t count = 0;
    EntrySource source;
    if (const int status = chooseEntrySource(files, source, count)) return status;
    if (source == EntrySource::index)
        return runGrep(line.operand(0), form, lineIndexName, files.index(), count, out, syntax);
    const int status =
        runGrepOverList(line.operand(0), form, wordlistName, files.list(), out, syntax);
    if (status != exitTrouble) noteMissingIndex(files);
    return status;
}

} // namespace

const Command grepCommand = {"grep",
                             "[OPTION]... [--] PATTERN [DIR]",
                             "print the entries matching PATTERN",
                             help,
                             "cwE",
                             longOptions,
                             1,
                             2,
                             run};

} // namespace index_tool
