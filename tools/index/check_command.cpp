// check: every line of the word list in the viewer's layout and in key order, and the line index
// record for record the same as the list.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "list_files.h"
#include "list_reader.h"
#include "ngram_check.h"
#include "output.h"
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
  - the index: one 47-byte record for each line, the same as a build makes;
  - the n-gram index, when there is one: built from this list, its header,
    directory and posting lists each as written (a line of its own).
Codes that are well formed but not in the viewer's corpus legend are counted in
a warning: the viewer shows the code where the corpus name would be. An index
that matches the list but was not built from it (the list was copied over with
another date, or touched since) is reported too: find, grep and the viewer
refuse it.

Exit status: 0 when everything is right, 1 when a line or record is wrong (or
the index or the n-gram index is not the list's, or damaged), 2 on trouble (a
file missing or unreadable, a failed read or write).

Options:
  -h, --help    print this help and exit
)";

// Reads the index front to back, one record at a time.
class RecordReader {
  public:
    explicit RecordReader(std::FILE* file) : file_(file) {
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
    ~OpenFiles() {
        if (list) std::fclose(list);
        if (index) std::fclose(index);
    }
};

std::string lineAt(int64_t n) {
    return ": line " + std::to_string(n) + ": ";
}

// A wrong line or record: told like any failure, with the status of a mismatch found.
int mismatch(const std::string& message) {
    fail(message);
    return exitNotFound;
}

constexpr const char* rebuildHint = " (build it again with: tarvolique-index build --force)";

// The n-gram index beside them, when there is one: a line of its own, and a mismatch when grep
// and the viewer would set it aside.
int checkNgrams(const ListFiles& files, int64_t entries, Output& out) {
    const std::string path = ngramIndexPathFor(lineIndexName);
    const NgramCheck check = checkNgramIndex(path, wordlistName, lineIndexName, entries);
    if (!check.present) return exitOk;
    if (!check.problem.empty()) return mismatch(withFolder(check.problem, files.list()));
    out.line("ok: " + ngramIndexPathFor(files.index()) + ": the n-gram index of this list, " +
             std::to_string(check.grams) + " grams, every part as written");
    return exitOk;
}

int compare(const ListFiles& files, OpenFiles& open, Output& out) {
    ListReader list(open.list);
    RecordReader index(open.index);
    ListLine line;
    std::string previousKey, key, firstUnknown;
    char expected[recordLength], actual[recordLength];
    int64_t n = 0, unknownCodes = 0, firstUnknownAt = 0;
    while (list.next(line)) {
        ++n;
        const std::string problem = layoutProblem(line.head, line.length, terminalTakesUtf8());
        if (!problem.empty())
            return mismatch(files.list() + lineAt(n) + problem + ": " + quoted(line.head, 45));
        recordOfLine(line.head, expected);
        const size_t got = index.next(actual);
        if (got < size_t(recordLength)) {
            if (const int error = index.error()) return failOn(files.index(), error);
            return mismatch(files.index() + ": ends before line " + std::to_string(n) +
                            " of the word list: it holds " + std::to_string(n - 1) +
                            " whole records" + rebuildHint);
        }
        if (std::memcmp(expected, actual, size_t(recordLength)) != 0)
            return mismatch(files.index() + ": record " + std::to_string(n) +
                            " differs from line " + std::to_string(n) + " of the word list" +
                            rebuildHint);
        key = keyOfRecord(expected);
        if (n > 1 && compareLineKeys(key, previousKey) < 0)
            return mismatch(files.list() + lineAt(n) + "expected a key from " +
                            quoted(previousKey) + " (line " + std::to_string(n - 1) +
                            ") on, found " + quoted(key) + ": the list must be sorted by key");
        previousKey.swap(key);
        if (!legendKnows(line.head.substr(0, 3)) && unknownCodes++ == 0) {
            firstUnknown = line.head.substr(0, 3);
            firstUnknownAt = n;
        }
    }
    if (const int error = list.error()) return failOn(files.list(), error);
    if (n == 0) return fail(files.list() + ": the word list is empty");
    if (index.next(actual) > 0)
        return mismatch(files.index() + ": holds more than the " + std::to_string(n) +
                        " records of the word list" + rebuildHint);
    if (const int error = index.error()) return failOn(files.index(), error);
    if (unknownCodes > 0)
        warn(std::to_string(unknownCodes) + (unknownCodes == 1 ? " line has" : " lines have") +
             " a corpus code the viewer's legend does not know, the first " + quoted(firstUnknown) +
             " on line " + std::to_string(firstUnknownAt) +
             ": the viewer shows the code in place of a corpus name");
    const IndexStanding standing = indexStanding(wordlistName, lineIndexName);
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
    open.index = openForReading(lineIndexName, why);
    if (!open.index)
        return failWith(
            files.index(), why,
            presenceError(lineIndexName) == ENOENT ? "build it with: tarvolique-index build" : "");
    return compare(files, open, out);
}

} // namespace

const Command checkCommand = {
    "check", "[DIR]", "check the layout, order and index", help, "", nullptr, 0, 1, run};

} // namespace index_tool
