// anagram: the words whose letters are those given, in any order, or some of them (a rack).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "list_files.h"
#include "progress_bar.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Print the entries of the line index in DIR (default: the current folder) whose
words are made of exactly the letters of LETTERS in any order, in list order,
as grep prints them. Every character of a word is a letter: A-Z count as lower
case, any other character (an accented letter, a hyphen) as itself. A '#' in
LETTERS is a blank: any one letter ('\#' is the letter '#' itself, '\\' a
backslash). With --within, the words made of some of the letters, each used at
most as often as given, longest first and then in list order: the words a rack
of letters makes. For example:
  tarvolique-index anagram listen             enlist, listen, silent, tinsel
  tarvolique-index anagram --within 'retains#'
The anagram part of the n-gram index (build --ngrams) answers at once; without
it every record of the line index is read (before the index is built, every
line of the list), and standard error says so once.

Options:
      --within  the words made of some of the letters, longest first
  -c, --count   print only the number of matching entries
  -w, --words   print the word alone, without counter, code and corpus name
  -h, --help    print this help and exit

Exit status: 0 when an entry matched, 1 when none did, 2 on trouble (no such
folder; a line index missing, unreadable, empty or not built from the word list
beside it; a failed write) or wrong usage.
)";

// `--within` has no short form: its value 'W' is missing from the command's short options "cw",
// and it stays distinct from 'w', which is `--words`.
constexpr option longOptions[] = {{"within", no_argument, nullptr, 'W'},
                                  {"count", no_argument, nullptr, 'c'},
                                  {"words", no_argument, nullptr, 'w'},
                                  {nullptr, 0, nullptr, 0}};

// Says once on standard error how the answer was come by when the index did not give it.
void tellHowAnswered(const AnagramAnswer& answer, const ListFiles& files) {
    // An answer from the n-gram index needs no word. Otherwise a problem with that index is told
    // before its mere absence, and an answer with neither says nothing.
    if (answer.fromIndex) return;
    const std::string ngrams = ngramIndexPathFor(files.index());
    if (!answer.indexProblem.empty())
        warn(withFolder(answer.indexProblem, files.list()) + "; the list was searched without it");
    else if (answer.noIndex)
        warn("no n-gram index " + ngrams +
             ": every record was read (tarvolique-index build --ngrams makes anagrams faster)");
}

// Picks the source of entries, searches it for the rack, then prints either the number of entries
// or a row for each. The search is finished before the first row is written.
int run(const CommandLine& line, Output& out) {
    const std::string letters = line.operand(0);
    if (letters.empty()) return usageError("anagram", "LETTERS is empty");
    const ListFiles files(line.operand(1));
    if (!files.enter()) return exitTrouble;
    int64_t count = 0;
    EntrySource source;
    // A status other than 0 ends the command; with 0, `source` and `count` are set for what
    // follows.
    if (const int status = chooseEntrySource(files, source, count)) return status;
    const bool fromList = source == EntrySource::list;

    const anagram::Rack rack = anagram::parseRack(letters, line.has('W'));
    // The searches take a flag that cancels them; this one stays false, so they run to their end.
    const std::atomic<bool> never{false};
    // Reading every record takes seconds on a long list: its progress on a terminal, as a
    // build's (the rows come after it).
    ProgressBar bar;
    // Stays empty when standard error is not a terminal, and the search is then handed an empty
    // function.
    std::function<void(double)> progress;
    // The search reports a fraction and the bar wants bytes, so the fraction is scaled: 1000
    // records of 47 bytes make 47000, and a part of 0.5 shows as 23500.
    const int64_t bytes = fromList ? fileSize(wordlistName) : count * recordLength;
    if (::isatty(STDERR_FILENO))
        progress = [&](double part) {
            if (part < 1.0) bar.show(int64_t(part * double(bytes)), bytes);
        };
    AnagramAnswer answer = fromList ? findAnagramsInList(wordlistName, rack, never, progress)
                                    : findAnagrams(lineIndexName, count, rack, never, progress);
    bar.finish();
    // A failure that came without an error number is told as EIO, as 0 would name no error.
    if (answer.failed)
        return failOn(fromList ? files.list() : files.index(),
                      answer.failure != 0 ? answer.failure : EIO);
    if (!fromList) tellHowAnswered(answer, files);
    std::vector<AnagramWord>& words = answer.words;
    // One word can stand in several entries, so this sum, not the number of words, is what
    // `--count` prints and what decides the exit status.
    int64_t entries = 0;
    for (const AnagramWord& w : words)
        entries += w.entries;
    if (line.has('c')) {
        out.line(std::to_string(entries));
    } else {
        // The sort has to be stable: words with equally many letters keep the order the search
        // gave them. Lengths 5, 7, 5 become 7, 5, 5 with the first 5 still ahead of the second.
        if (rack.within)
            std::stable_sort(
                words.begin(), words.end(),
                [](const AnagramWord& a, const AnagramWord& b) { return a.letters > b.letters; });
        IndexReader index;
        if (!fromList && !openIndex(lineIndexName, index)) return failOn(files.index(), errno);
        Entry entry;
        for (const AnagramWord& w : words)
            for (int64_t i = 0; i < w.entries && !out.failed(); ++i) {
                // A search of the list brings the records along, back to back: entry i of a word
                // starts at i * recordLength, the third at byte 94. With an index they are read by
                // number.
                if (fromList)
                    std::memcpy(entry.bytes, w.records.data() + i * recordLength,
                                size_t(recordLength));
                else
                    entry = entryAt(index, w.first + i);
                if (line.has('w')) {
                    out.line(wordsText(entry)); // as grep --words prints it
                } else {
                    out.line(browserRow(entry, w.first + i));
                }
            }
        // A failed write ends the loops through their condition, not by a return, so the index is
        // closed here in that case too.
        if (!fromList) closeIndex(index);
    }
    if (out.failed()) return exitTrouble;
    if (fromList) noteMissingIndex(files);
    return entries > 0 ? exitOk : exitNotFound;
}

} // namespace

// LETTERS is required and DIR optional, hence at least one operand and at most two.
const Command anagramCommand = {"anagram",
                                "[OPTION]... LETTERS [DIR]",
                                "print the words made of LETTERS",
                                help,
                                "cw",
                                longOptions,
                                1,
                                2,
                                run};

} // namespace index_tool
