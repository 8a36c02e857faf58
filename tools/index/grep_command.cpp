// grep: the viewer's wildcard filter for terminals and scripts.
#include "commands.h"
#include "index_grep.h"
#include "list_files.h"

namespace index_tool {

namespace {

// Printed by parseCommandLine right after the usage line when --help is given. The literal is raw,
// so the backslashes in the pattern examples reach the terminal as typed; a closing parenthesis
// directly followed by a double quote would end it early, so keep that pair out of the text.
constexpr const char* help =
    R"(Print the entries of the word list in DIR (default: the current folder) whose
words match PATTERN, in list order, as the viewer's filter shows them. Words
are compared with A-Z lower-cased. In PATTERN, '*' matches any run of
characters (none included), '#' exactly one character, and a class one
character from a set, as in a shell: "c[aeiou]t" (a, e, i, o or u), "[a-f]*" (a
range of characters), "[^aeiou]" or "[!aeiou]" (any character but those); a ']'
first in the set and a '-' first or last are characters of it. PATTERN is
lower-cased before it is read, its classes too. A '[' that no ']' closes, or
whose range runs downward ("[z-a]"), is an ordinary character. A backslash
makes one of *#[]\@~ after it ordinary ("\*", "\[", "\\"), and is itself before
any other character. Every other character matches itself, so a PATTERN without
wildcards or classes matches one word exactly ("a\*b" the word "a*b"). Quote
the pattern so that the shell leaves it alone. Each entry is written as soon as
the search finds it. The line index finds the entries of a PATTERN that begins
with literal characters without reading the whole list; an n-gram index beside
it (build --ngrams) answers patterns with two literal characters side by side
(a class of up to six characters counts as each of them), ending in literal
characters, or of a fixed length, without a scan, when that reads less than the
scan would. Before the line index is built, the word list itself is scanned.

With -E, PATTERN is a regular expression in RE2's syntax, matched against the
whole word (as if it began with ^ and ended with $: write '.*ique' for the
words ending in "ique"); A-Z stand for a-z there too, in classes and ranges as
well. The strings every match must hold narrow it through the n-gram index;
an expression without any is matched against every line of the list.
  tarvolique-index grep -E '[^aeiou]{3}.*(ing|ed)'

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
Trailing spaces are cut. With --words a row is the word alone (bytes 15 on).

Options:
  -c, --count            print only the number of matching entries (of words,
                         with --distinct)
  -w, --words            print the word alone, without counter, code and
                         corpus name
  -E, --regex            read PATTERN as a regular expression
      --distinct         print each matching word once: the counter of its first
                         entry, the number of corpora that hold it, the word
      --by-corpus        print the number of matching entries of each corpus,
                         largest first, with its code and name, then the total
                         (with --distinct: the words of each corpus)
      --corpus=CODES     keep only the entries of these corpora: codes separated
                         by commas, in any case (--corpus=AHD,OED)
      --case-sensitive   compare the words as written, A-Z not lower-cased
  -h, --help             print this help and exit

Exit status: 0 when an entry matched, 1 when none did, 2 on trouble (no such
folder; no word list; a line index unreadable, empty or not built from the word
list beside it; a failed write), wrong usage or an expression that is not
well-formed. Output stops at the first write that fails.
)";

// The letters D, B, C and S are missing from the command's short option string, so only the long
// spellings reach them; run() asks for them by letter all the same. A new option needs a letter
// not used here, and not 'h', which the parser adds for --help. The zero entry stays last, since
// the parser copies entries until it meets a null name.
constexpr option longOptions[] = {
    {"count", no_argument, nullptr, 'c'},          {"words", no_argument, nullptr, 'w'},
    {"regex", no_argument, nullptr, 'E'},          {"distinct", no_argument, nullptr, 'D'},
    {"by-corpus", no_argument, nullptr, 'B'},      {"corpus", required_argument, nullptr, 'C'},
    {"case-sensitive", no_argument, nullptr, 'S'}, {nullptr, 0, nullptr, 0}};

// The codes of --corpus: three characters each, A-Z as in the list, between commas.
bool readCorpora(const std::string& text, std::vector<uint32_t>& corpora) {
    // The bound is <= so that an empty last piece is still looked at. "AHD,OED" gives pieces at 0
    // and 4, then `at` becomes 8, past the size 7, and the loop ends. "AHD," comes round once more
    // at 4 with an empty code and is refused, as is an empty list.
    for (size_t at = 0; at <= text.size();) {
        // Without a further comma find gives npos, which min turns into the end of the text.
        const size_t comma = std::min(text.find(',', at), text.size());
        std::string code = text.substr(at, comma - at);
        // Checked before corpusCodeOf, which gets a bare pointer and no length. Codes read before
        // a bad one stay in `corpora`, so a caller must drop the query on false.
        if (code.size() != 3) return false;
        for (char& c : code)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        corpora.push_back(corpusCodeOf(code.data()));
        at = comma + 1;
    }
    return true;
}

// Runs only after parseCommandLine has checked the operand count, so operand 0 is there, while
// operand 1 is empty when no DIR was given. Pattern and options are checked before the folder is
// entered, so wrong usage is reported whatever state the files are in.
int run(const CommandLine& line, Output& out) {
    GrepQuery query;
    query.pattern = line.operand(0);
    // With both -c and -w the count wins.
    query.form =
        line.has('c') ? RowForm::countOnly : (line.has('w') ? RowForm::words : RowForm::rows);
    query.distinct = line.has('D');
    query.byCorpus = line.has('B');
    query.match.caseSensitive = line.has('S');
    query.match.syntax = line.has('E') ? PatternSyntax::regex : PatternSyntax::wildcards;
    if (line.has('E') && line.has('S'))
        return usageError("grep",
                          "--case-sensitive does not go with -E: an expression folds "
                          "A-Z (--case-sensitive compares the wildcards' words as written)");
    // This object serves only to check the expression and report its error; the query carries the
    // pattern as text.
    if (query.match.syntax == PatternSyntax::regex) {
        const WordRegex regex(line.operand(0));
        if (!regex.ok())
            return failWith(quoted(line.operand(0)),
                            "not a well-formed regular expression: " + regex.error());
    }
    // Testing the flag rather than the value makes an empty "--corpus=" an error instead of no
    // filter. When the option is repeated the last one counts; the lists are not joined.
    if (line.has('C') && !readCorpora(line.value('C'), query.match.corpora))
        return usageError("grep", "--corpus takes codes of three characters separated by "
                                  "commas, not " +
                                      quoted(line.value('C')));
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitTrouble;
    int64_t count = 0;
    EntrySource source;
    // Zero here means go on, with `source` chosen; any other status ends the command.
    if (const int status = chooseEntrySource(files, source, count)) return status;
    if (source == EntrySource::index)
        return runGrep(query, lineIndexName, files.index(), count, out);
    // Reached only when the list itself is to be searched: runGrepFigures reads its records back
    // from the index.
    if (query.distinct || query.byCorpus)
        return failWith(files.index(), "no line index yet: --distinct and --by-corpus need it",
                        "build it with: " + files.command("build"));
    // The note about the missing index follows the search, for matches and no match alike, but is
    // left out after trouble.
    const int status = runGrepOverList(query, wordlistName, files.list(), out);
    if (status != exitTrouble) noteMissingIndex(files);
    return status;
}

} // namespace

// The initialisers go by position, so they must keep the order of Command's fields. The 1 and 2
// are the operand limits: PATTERN is required, DIR optional, and a third operand is a usage error.
// The extern declaration in commands.h gives this const object external linkage; without that
// include it would be local to this source.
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
