// check: every line of the word list in the viewer's layout and in key order, and the line index
// record for record the same as the list.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "list_files.h"
#include "list_reader.h"
#include "ngram_check.h"
#include "output.h"
#include "progress_bar.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

constexpr const char* help =
    R"(Check the word list and the line index in DIR (default: the current folder)
line by line, and name the first line that is wrong and what was expected
there:
  - the layout: a three-letter corpus code in capitals such as AHD in bytes 1-3,
    bytes 4-14 free, the word from byte 15, at most 45 bytes in all (a word of
    at most 31 bytes);
  - the order: the keys (the words without trailing spaces, A-Z lower-cased)
    ascending, byte by byte as unsigned numbers, a prefix before the longer key;
  - the index: one 47-byte record for each line, the same as a build makes
    (before the index is built, the list alone is checked, and the check says
    so);
  - the n-gram index, when there is one: built from this list, its header,
    directory and posting lists each as written (a line of its own).
Codes that are well formed but not in the viewer's corpus legend are counted in
a warning: the viewer shows the code where the corpus name would be. An index
that matches the list but was not built from it (the list was copied over with
another date, or touched since) is reported too: find, grep and the viewer
refuse it.

On a terminal the build's progress line shows on standard error.

Exit status: 0 when everything is right (the list alone, while it has no
index), 1 when a line or record is wrong (or the index or the n-gram index is
not the list's, or damaged), 2 on trouble (a file missing or unreadable, a
failed read or write).

Options:
  -h, --help    print this help and exit
)";

// Reads the index front to back, one record at a time.
class RecordReader {
  public:
    // The file is borrowed: OpenFiles closes it, so it must outlive the reader.
    explicit RecordReader(std::FILE* file) : file_(file) {
        // A buffer of 1 MiB turns many reads of one small record into few large ones. It has to be
        // set before the first read from the stream.
        std::setvbuf(file_, nullptr, _IOFBF, size_t(1) << 20);
    }
    // The bytes of the next record read into out: recordLength, fewer at the end.
    size_t next(char* out) { return std::fread(out, 1, size_t(recordLength), file_); }
    // errno of a failed read, 0 when none failed.
    int error() const { return std::ferror(file_) ? (errno != 0 ? errno : EIO) : 0; }

  private:
    std::FILE* file_;
};

// The two files, open for one check.
struct OpenFiles {
    std::FILE* list = nullptr;
    std::FILE* index = nullptr;
    // Closes whichever files were opened, on every way out of the check. Pass this by reference: a
    // copy would close the same files a second time.
    ~OpenFiles() {
        if (list) std::fclose(list);
        if (index) std::fclose(index);
    }
};

std::string lineAt(int64_t n) {
    return ": line " + std::to_string(n) + ": ";
}

// How far the check is, on a terminal: the build's progress line, over the list's bytes.
class CheckProgress {
  public:
    explicit CheckProgress(int64_t total) : total_(total), shown_(::isatty(STDERR_FILENO)) {}
    void at(int64_t done) {
        // The first call draws, as next_ starts at 0; later ones wait until 16 MiB more have been
        // read. Drawn at byte 3000000, the bar is next drawn from byte 19777216 on.
        if (!shown_ || done < next_) return;
        bar_.show(done, total_);
        next_ = done + stepBytes;
    }
    // Ends the line before a message or at the end.
    void finish() {
        // next_ is above 0 only once a bar has been drawn, so a short list, which never drew one,
        // gets no full bar at its end.
        if (shown_ && next_ > 0) {
            bar_.show(total_, total_);
            bar_.finish();
        }
        // Makes a second call do nothing, and keeps a later at() from drawing over a message.
        shown_ = false;
    }

  private:
    static constexpr int64_t stepBytes = int64_t(16) << 20;
    ProgressBar bar_;
    int64_t total_, next_ = 0;
    bool shown_;
};

// A wrong line or record: told like any failure, with the status of a mismatch found.
int mismatch(const std::string& message) {
    // The status fail() returns is dropped on purpose: a mismatch exits with 1, while trouble
    // exits with 2.
    fail(message);
    return exitNotFound;
}

// The n-gram index beside them, when there is one: a line of its own, and a mismatch when grep
// and the viewer would set it aside.
int checkNgrams(const ListFiles& files, int64_t entries, Output& out) {
    const std::string path = ngramIndexPathFor(lineIndexName);
    const NgramCheck check = checkNgramIndex(path, wordlistName, lineIndexName, entries);
    // The n-gram index is optional, so its absence is neither told nor counted as a mismatch.
    if (!check.present) return exitOk;
    if (!check.problem.empty())
        return mismatch(files.withDirInHints(withFolder(check.problem, files.list())));
    out.line("ok: " + ngramIndexPathFor(files.index()) + ": the n-gram index of this list, " +
             std::to_string(check.grams) + " grams, every part as written");
    return exitOk;
}

// Every line held to the layout and the order, and, when `open.index` is there, to its record.
int compare(const ListFiles& files, OpenFiles& open, Output& out) {
    // Walks both files in step, one line against one record, and returns at the first thing wrong.
    // What needs the whole list comes after the loop: leftover records, unknown codes, whose index
    // it is, and last the n-gram index.
    const std::string rebuildHint =
        " (build it again with: " + files.command("build --force") + ")";
    ListReader list(open.list);
    // Empty when there is no index, and the record comparisons are then skipped.
    std::optional<RecordReader> index;
    if (open.index) index.emplace(open.index);
    CheckProgress progress(fileSize(wordlistName));
    // Every message ends the progress line first.
    const auto wrong = [&](const std::string& message) {
        progress.finish();
        return mismatch(message);
    };
    const auto trouble = [&](const std::string& path, int error) {
        progress.finish();
        return failOn(path, error);
    };
    ListLine line;
    std::string previousKey, key, firstUnknown;
    char expected[recordLength], actual[recordLength];
    int64_t n = 0, unknownCodes = 0, firstUnknownAt = 0;
    while (list.next(line)) {
        ++n;
        // True once every 65536 lines, so most lines cost no call for the progress.
        if ((n & 0xFFFF) == 0) progress.at(list.consumed());
        // The layout comes first: the record and the key below are taken from the line's fixed
        // columns and mean something only when those are right.
        const std::string problem = layoutProblem(line.head, line.length, terminalTakesUtf8());
        if (!problem.empty())
            return wrong(files.list() + lineAt(n) + problem + ": " + quoted(line.head, 45));
        recordOfLine(line.head, expected);
        if (index) {
            const size_t got = index->next(actual);
            if (got < size_t(recordLength)) {
                if (const int error = index->error()) return trouble(files.index(), error);
                return wrong(files.index() + ": ends before line " + std::to_string(n) +
                             " of the word list: it holds " + std::to_string(n - 1) +
                             " whole records" + rebuildHint);
            }
            if (std::memcmp(expected, actual, size_t(recordLength)) != 0)
                return wrong(files.index() + ": record " + std::to_string(n) +
                             " differs from line " + std::to_string(n) + " of the word list" +
                             rebuildHint);
        }
        // Taken from the record made of the line, not from the index, so the order is checked
        // without an index too.
        key = keyOfRecord(expected);
        // Equal keys may follow each other; only a smaller one is wrong: "ant" after "apple" stops
        // the check, a second "apple" does not. The first line has no key before it to compare
        // with.
        if (n > 1 && compareLineKeys(key, previousKey) < 0)
            return wrong(files.list() + lineAt(n) + "expected a key from " + quoted(previousKey) +
                         " (line " + std::to_string(n - 1) + ") on, found " + quoted(key) +
                         ": the list must be sorted by key");
        // Swapping keeps this key for the next line without copying it; what lands in `key` is
        // overwritten there.
        previousKey.swap(key);
        // The counter is raised only for unknown codes, and it is 0 just at the first of them,
        // whose code and line are kept for the warning.
        if (!legendKnows(line.head.substr(0, 3)) && unknownCodes++ == 0) {
            firstUnknown = line.head.substr(0, 3);
            firstUnknownAt = n;
        }
    }
    progress.finish();
    // next() also returns false after a failed read, so this must come before the list is called
    // empty or the index too long.
    if (const int error = list.error()) return failOn(files.list(), error);
    if (n == 0) return fail(files.list() + ": the word list is empty");
    // The list has ended, so the index must have too: even a few bytes of a further record are a
    // mismatch.
    if (index && index->next(actual) > 0)
        return mismatch(files.index() + ": holds more than the " + std::to_string(n) +
                        " records of the word list" + rebuildHint);
    if (index)
        if (const int error = index->error()) return failOn(files.index(), error);
    // Only a warning: the exit status stays as the other checks make it.
    if (unknownCodes > 0)
        warn(std::to_string(unknownCodes) + (unknownCodes == 1 ? " line has" : " lines have") +
             " a corpus code the viewer's legend does not know, the first " + quoted(firstUnknown) +
             " on line " + std::to_string(firstUnknownAt) +
             ": the viewer shows the code in place of a corpus name");
    // The missing index is told through fail(), but its status is dropped, as a correct list alone
    // counts as success. The n-gram index is not looked at here.
    if (!index) {
        out.line("ok: " + std::to_string(n) + " lines in the layout and in key order");
        fail(files.index() +
             ": no line index yet, so only the word list was checked (build it "
             "with: " +
             files.command("build") + ")");
        return exitOk;
    }
    // Equal records are not enough: the index must also count as made from this list. This is
    // asked last, so the messages below can say that the records do match.
    const IndexStanding standing = indexStanding(wordlistName, lineIndexName);
    if (standing == IndexStanding::foreign)
        return mismatch(files.index() +
                        ": matches the word list record for record, but is not its own" +
                        standingDetail(wordlistName, lineIndexName) +
                        ": find, grep and the viewer refuse it" + rebuildHint);
    if (standing == IndexStanding::notTheLists)
        return mismatch(files.index() +
                        ": matches the word list record for record, but was not "
                        "built from it (the list was changed or given another "
                        "date since): find, grep and the viewer refuse it" +
                        rebuildHint);
    std::string ok =
        "ok: " + std::to_string(n) +
        " lines in the layout and in key order, matched record for record by the index";
    if (standing == IndexStanding::olderRule)
        ok += " (made after the list was last changed, as a copy or an earlier version makes it: "
              "used as it is; build --force marks it as this list's own)";
    out.line(ok);
    // By now the index is known to hold exactly n records, so n can stand for its number of
    // entries.
    return checkNgrams(files, n, out);
}

int run(const CommandLine& line, Output& out) {
    const ListFiles files(line.operand(0));
    if (!files.enter()) return exitTrouble;
    std::string why;
    OpenFiles open;
    open.list = openForReading(wordlistName, why);
    if (!open.list) return failWith(files.list(), why);
    if (fileSize(wordlistName) == 0) return fail(files.list() + ": the word list is empty");
    // Without an index (nothing at its name) the list alone is checked.
    if (presenceError(lineIndexName) != ENOENT) {
        // Reached whenever the name is not plainly absent, so an index that cannot be opened is
        // told as trouble and not taken for a missing one.
        open.index = openForReading(lineIndexName, why);
        if (!open.index) return failWith(files.index(), why);
    }
    return compare(files, open, out);
}

} // namespace

// No options of its own, hence the empty short list and the null long one; DIR is the single,
// optional operand.
const Command checkCommand = {
    "check", "[DIR]", "check the layout, order and index", help, "", nullptr, 0, 1, run};

} // namespace index_tool
