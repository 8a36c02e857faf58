// import: a word list in the viewer's layout and key order made from files of plain words, each
// (corpus code, word) once, then its line index built as `build` builds it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "index_building.h"
#include "list_files.h"
#include "output.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

// The code of words imported without --corpus: no corpus of the legend, so the viewer shows the
// code itself where a corpus name would be, and no one mistakes the words for a dictionary's.
constexpr const char* defaultCorpus = "OWN";

constexpr const char* help =
    R"(Make the word list in DIR from files of words, one word a line, and build its
line index. A FILE is read as UTF-8, its words in any order and case, lines
ended by LF or CR LF; '-' reads standard input. Each word becomes a line of
the viewer's layout: its corpus code, spaces to byte 14, the word from byte
15. A line already in that layout (a three-capital code, a space, bytes 5-13,
a space, the word from byte 15, at most 45 bytes) is taken as it is, with its
own code. The lines are sorted into the viewer's key order (the word, A-Z
lower-cased), and each corpus code and word is kept once.

The words of the FILEs after --corpus CODE go under CODE, one of the corpus
legend's codes or any three capitals, until the next --corpus; words before
the first --corpus go under OWN, a code of no corpus: the viewer shows OWN
where a corpus name would be.

A word longer than 31 bytes is cut at the last whole character that fits;
empty lines and lines that are not UTF-8 (or hold a NUL byte) are skipped.
Each of these is counted in one warning line on standard error.

DIR is made when it is not there. The list is written under a temporary name
beside its place in DIR and takes the list's name once complete; then the line
index is built (with --ngrams the n-gram index too, as when one was there). A
word list already in DIR is left alone unless --add is given: its lines are
then merged with the new words. An empty word list (as the viewer leaves)
counts as none.

Input larger than the memory allowed is sorted in runs written to a scratch
folder in DIR, then merged; before it starts, the room on the disk is
compared with what the list, its index and the runs need. On a terminal the
progress and the time left show on standard error. A stop by a signal
(Ctrl+C, SIGTERM, SIGHUP) or by an error leaves nothing behind: no list, no
runs, the list that was there untouched.

Exit status: 0 when the list and its index are made, 2 when not (a file that
cannot be read, a list already there, a full disk, wrong usage); stopped by a
signal it ends by that signal.

Options:
  -c, --corpus CODE  the corpus code of the words of the FILEs after it
  -a, --add          merge the words into the word list already in DIR
  -n, --ngrams       build the n-gram index too
  -m, --memory SIZE  memory for sorting (default 1G; K, M, G; at least 64K)
  -h, --help         print this help and exit
)";

constexpr option longOptions[] = {{"corpus", required_argument, nullptr, 'c'},
                                  {"add", no_argument, nullptr, 'a'},
                                  {"ngrams", no_argument, nullptr, 'n'},
                                  {"memory", required_argument, nullptr, 'm'},
                                  {nullptr, 0, nullptr, 0}};

// One file of words, opened before the command enters DIR (its name is the user's, from where
// the command was started).
struct WordFile {
    std::string name; // as given, "-" for standard input
    std::string code;
    FileDescriptor fd;
    int64_t size = -1; // bytes, when a regular file
    std::string shown() const { return name == "-" ? "standard input" : name; }
};

// "512K", "64M", "1G", "2GiB", or bytes alone; -1 when not a size.
int64_t parseSize(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 12) return -1;
    int64_t value = std::stoll(text.substr(0, digits));
    std::string unit = text.substr(digits);
    if (unit.ends_with("iB"))
        unit.resize(unit.size() - 2);
    else if (unit.ends_with("B") && unit.size() > 1)
        unit.pop_back();
    if (unit.empty()) return value;
    if (unit.size() != 1) return -1;
    const std::string units = "KMGT";
    const size_t power = units.find(char(std::toupper(static_cast<unsigned char>(unit[0]))));
    if (power == std::string::npos) return -1;
    for (size_t i = 0; i <= power; ++i)
        value <<= 10;
    return value;
}

// A skipped or changed line of the input: how many, and where the first was.
struct Tally {
    int64_t count = 0;
    std::string first; // "FILE line N" or "FILE line N: 'WORD'"
    void note(const WordFile& file, int64_t line, const std::string& word = {}) {
        if (count++ == 0)
            first = file.shown() + " line " + std::to_string(line) +
                    (word.empty() ? std::string() : ": " + index_tool::quoted(word, 64));
    }
};

struct Tallies {
    Tally cut, empty, notUtf8;
};

// The lines of one descriptor, LF or CR LF ended, a last one without LF too, read in blocks.
// A line longer than the most kept keeps its first bytes. Stops once a stop is requested.
class LineSplitter {
  public:
    static constexpr size_t blockBytes = size_t(1) << 20;
    static constexpr size_t mostKept = size_t(64) << 10;

    // Calls `take(line)` for each line; false when a read failed (errno kept) or a stop came.
    template <class Take, class Read> bool split(int fd, Take take, Read read) {
        struct stat st;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        for (;;) {
            // A pipe or a terminal may keep the reader waiting: a stop requested meanwhile is
            // seen within a tenth of a second.
            if (!regular && !readable(fd)) return false;
            ssize_t n = ::read(fd, block_.data(), blockBytes);
            if (n < 0 && errno == EINTR) {
                if (stopRequested.load(std::memory_order_relaxed)) return false;
                continue;
            }
            if (n < 0) {
                error_ = errno;
                return false;
            }
            if (stopRequested.load(std::memory_order_relaxed)) return false;
            if (n == 0) break;
            read(int64_t(n));
            const char* at = block_.data();
            const char* const end = at + n;
            while (at < end) {
                const char* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                if (!lf) {
                    carry(at, size_t(end - at));
                    break;
                }
                if (carried_.empty()) {
                    if (!take(std::string_view(at, size_t(lf - at)))) return false;
                } else {
                    carry(at, size_t(lf - at));
                    if (!take(std::string_view(carried_))) return false;
                    carried_.clear();
                }
                at = lf + 1;
            }
        }
        if (!carried_.empty()) {
            if (!take(std::string_view(carried_))) return false;
            carried_.clear();
        }
        return true;
    }

    // The errno of a failed read, 0 when none failed.
    int error() const { return error_; }

  private:
    // Waits until `fd` has something to read (or its end); false once a stop is requested.
    static bool readable(int fd) {
        for (;;) {
            if (stopRequested.load(std::memory_order_relaxed)) return false;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) > 0) return true;
        }
    }
    void carry(const char* from, size_t size) {
        carried_.append(from, std::min(size, mostKept - std::min(mostKept, carried_.size())));
    }
    std::vector<char> block_ = std::vector<char>(blockBytes);
    std::string carried_;
    int error_ = 0;
};

int64_t totalOf(const std::vector<WordFile>& files, int64_t more) {
    int64_t total = more;
    for (const WordFile& f : files) {
        if (f.size < 0) return 0; // a pipe: not known
        total += f.size;
    }
    return total;
}

// Lines in the first bytes of a regular file, to estimate its lines by.
double bytesPerLine(const WordFile& file) {
    char sample[1 << 16];
    const ssize_t n = ::pread(file.fd.get(), sample, sizeof sample, 0);
    if (n <= 0) return 10;
    int64_t lines = 0;
    for (ssize_t i = 0; i < n; ++i)
        lines += sample[i] == '\n';
    return double(n) / double(std::max<int64_t>(lines, 1));
}

// Before anything is written: the disk must hold the list and its index, and the runs of a sort
// that does not fit in memory while the list is written. Inputs of unknown size count nothing.
std::string roomProblem(const std::vector<WordFile>& files, int64_t oldListBytes, int64_t memory,
                        const std::string& folder) {
    double lines = 0, wordBytes = 0;
    for (const WordFile& f : files)
        if (f.size > 0) {
            const double fileLines = double(f.size) / bytesPerLine(f);
            lines += fileLines;
            wordBytes += double(f.size) - fileLines;
        }
    lines += double(oldListBytes) / 24; // a list line of a word of about nine bytes
    wordBytes += double(oldListBytes);
    const double list = lines * 15 + wordBytes;
    const double runs = lines * 20 + wordBytes > double(memory) ? lines * 4 + wordBytes : 0;
    const double index = lines * double(recordLength);
    const double needed = std::max(runs + list, list + index - double(oldListBytes));
    const std::optional<int64_t> free = freeSpaceOf(folder);
    if (!free || needed <= double(*free)) return {};
    return "no room for the list and its index: needs about " + roomBytes(int64_t(needed)) + ", " +
           roomBytes(*free) + " free";
}

// The temporary list: made new beside the list (never a file someone else put there), locked
// while it is written so that a later command knows a leftover, removed unless it became the
// list.
class PartialList {
  public:
    ~PartialList() {
        if (fd_.isOpen() && !kept_) ::unlink(path_.c_str());
    }
    bool create(const std::string& listPath) {
        fd_ = FileDescriptor(createLockedPartial(listPath, path_));
        return fd_.isOpen();
    }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Gives it the mode of the list it replaces (`mode`), or else a new file's, then the list's
    // name; the errno of the failure, else 0.
    int keepAs(const std::string& listPath, const mode_t* mode) {
        const int error =
            mode ? (::fchmod(fd_.get(), *mode) == 0 ? 0 : errno) : givePublishedMode(fd_.get());
        if (error != 0) return error;
        if (::rename(path_.c_str(), listPath.c_str()) != 0) return errno;
        kept_ = true;
        return 0;
    }

  private:
    std::string path_;
    FileDescriptor fd_;
    bool kept_ = false;
};

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void warnAbout(const Tallies& tallies) {
    if (tallies.cut.count > 0)
        warn(
            plural(tallies.cut.count, "word", "words") +
            " longer than 31 bytes cut at a character boundary to 31 bytes at most (the first on " +
            tallies.cut.first + ")");
    if (tallies.empty.count > 0)
        warn(plural(tallies.empty.count, "empty line", "empty lines") + " skipped (the first on " +
             tallies.empty.first + ")");
    if (tallies.notUtf8.count > 0)
        warn(plural(tallies.notUtf8.count, "line", "lines") +
             " not in UTF-8 (or holding a NUL byte) skipped (the first on " +
             tallies.notUtf8.first + ")");
}

// Reads the command line into files and options; gives -1 to go on, else the status to end with.
int readArguments(const CommandLine& line, std::vector<WordFile>& files, std::string& dir,
                  int64_t& memory) {
    // Each --corpus opens a group; the FILEs after it are its own until the next.
    std::vector<std::string> groupCodes{defaultCorpus};
    std::vector<size_t> groupOf;
    std::vector<std::string> operands;
    for (const auto& [flag, value] : line.sequence) {
        if (flag == 'c') {
            if (!isCorpusCode(value))
                return usageError("import", "the corpus code " + index_tool::quoted(value) +
                                                " is not three capitals such as AHD");
            groupCodes.push_back(value);
        } else if (flag == 'm') {
            memory = parseSize(value);
            if (memory < leastSortMemory)
                return usageError("import", "the memory " + index_tool::quoted(value) +
                                                " is not a size of at least 64K");
        } else if (flag == 0) {
            operands.push_back(value);
            groupOf.push_back(groupCodes.size() - 1);
        }
    }
    // The last operand is the folder.
    dir = operands.back();
    operands.pop_back();
    groupOf.pop_back();
    std::vector<bool> used(groupCodes.size(), false);
    for (const size_t group : groupOf)
        used[group] = true;
    for (size_t group = 1; group < groupCodes.size(); ++group)
        if (!used[group])
            return usageError("import",
                              "--corpus " + groupCodes[group] + " is followed by no FILE");
    for (size_t i = 0; i < operands.size(); ++i) {
        WordFile file;
        file.name = operands[i];
        file.code = groupCodes[groupOf[i]];
        files.push_back(std::move(file));
    }
    return -1;
}

// Opens every FILE where the command was started; says why not for the first that fails.
int openFiles(std::vector<WordFile>& files) {
    for (WordFile& f : files) {
        if (f.name == "-") {
            f.fd = FileDescriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
            if (!f.fd.isOpen()) return failOn("standard input", errno);
        } else {
            f.fd = FileDescriptor(::open(f.name.c_str(), O_RDONLY | O_CLOEXEC));
            if (!f.fd.isOpen()) return failOn(f.name, errno);
        }
        struct stat st;
        if (::fstat(f.fd.get(), &st) != 0) return failOn(f.shown(), errno);
        if (S_ISDIR(st.st_mode)) return failOn(f.shown(), EISDIR);
        if (S_ISREG(st.st_mode)) f.size = st.st_size;
    }
    return 0;
}

// What the list's writing needs to know of the folder and the list there.
struct ListPlace {
    const ListFiles& files;
    std::string path;       // where the list is written: its name, or where a link there points
    bool haveList = false;  // a list with lines is there (--add)
    struct stat old {};     // that list's
    bool atStart = false;   // something was at `path` when the import began:
    struct stat start {};   // its lstat
    FileDescriptor oldList; // open, to merge it
};

// Every line of the list in DIR, which must be in the layout, into the sorter.
int addOldList(ListPlace& place, ListSorter& sorter, LineSplitter& splitter,
               const std::function<void(int64_t)>& progress) {
    int64_t n = 0;
    std::string problem;
    const bool read = splitter.split(
        place.oldList.get(),
        [&](std::string_view text) {
            ++n;
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            if (!isListLine(text)) {
                problem = "line " + std::to_string(n) + ": " +
                          layoutProblem(text, int64_t(text.size()), terminalTakesUtf8());
                return false;
            }
            return sorter.add(text);
        },
        progress);
    if (!problem.empty())
        return failWith(place.files.list(), problem,
                        "nothing was added: the list is left as it is; see: tarvolique-index "
                        "check");
    if (!read && splitter.error()) return failOn(place.files.list(), splitter.error());
    return 0;
}

// writeList's status for a stop by a signal: told, once what it made is gone, by the caller.
constexpr int stoppedStatus = -1;

// Sorts the old list's lines and the files' words into the temporary list and gives it the
// list's name; 0 when done, stoppedStatus, else the status (the failure told).
int writeList(ListPlace& place, std::vector<WordFile>& files, int64_t memory, Output& out) {
    const ListFiles& shown = place.files;
    PartialList partial;
    if (!partial.create(place.path)) return failOn(partial.path(), errno);

    ListSorterOptions options;
    options.memoryBytes = memory;
    options.scratchFolder = place.path + ".sort-" + std::to_string(::getpid());
    options.cancel = &stopRequested;
    ListSorter sorter(options);

    const bool onTerminal = ::isatty(STDERR_FILENO);
    const int64_t total = totalOf(files, place.haveList ? place.old.st_size : 0);
    ProgressBar reading("sorting");
    int64_t readBytes = 0, shownAt = 0;
    const std::function<void(int64_t)> progress = [&](int64_t n) {
        readBytes += n;
        if (onTerminal && readBytes - shownAt >= (int64_t(8) << 20)) {
            reading.show(readBytes, total);
            shownAt = readBytes;
        }
    };
    // After each file: a stop, the sorter's failure, or the file's own.
    const auto failure = [&](int status) {
        reading.finish();
        if (stopRequested.load() || sorter.cancelled()) return stoppedStatus;
        if (!sorter.error().empty())
            return failWith(shown.list(), "not imported: " + sorter.error());
        return status;
    };

    LineSplitter splitter;
    if (place.haveList)
        if (const int status = addOldList(place, sorter, splitter, progress);
            status != 0 || stopRequested.load() || !sorter.error().empty())
            return failure(status);
    Tallies tallies;
    int64_t wordsRead = 0;
    for (const WordFile& file : files) {
        int64_t n = 0;
        char formed[longestListLine];
        const bool read = splitter.split(
            file.fd.get(),
            [&](std::string_view text) {
                ++n;
                const WordLine word = formWordLine(text, file.code, formed);
                if (word.kind == WordLineKind::empty) {
                    tallies.empty.note(file, n);
                    return true;
                }
                if (word.kind == WordLineKind::notUtf8) {
                    tallies.notUtf8.note(file, n);
                    return true;
                }
                if (word.kind == WordLineKind::cutWord)
                    tallies.cut.note(file, n, std::string(text.substr(0, 64)));
                ++wordsRead;
                return sorter.add(std::string_view(formed, word.length));
            },
            progress);
        if (!read || stopRequested.load())
            return failure(splitter.error() ? failOn(file.shown(), splitter.error()) : 2);
    }
    if (onTerminal && readBytes > 0) reading.show(readBytes, total);
    reading.finish();

    ProgressBar merging("merging");
    SortProgress mergeProgress;
    if (onTerminal)
        mergeProgress = [&merging](int64_t done, int64_t all) { merging.show(done, all); };
    const bool sorted = sorter.finish(partial.fd(), mergeProgress);
    merging.finish();
    if (!sorted || stopRequested.load()) return failure(2);
    if (sorter.linesWritten() == 0) return fail(shown.list() + ": not imported: no word to import");
    // Only over what was there at the start, or a file of the user's.
    if (const std::string why = replaceProblem(place.path, place.atStart ? &place.start : nullptr);
        !why.empty())
        return failWith(shown.list(), "not imported: " + why);
    const mode_t oldMode = place.old.st_mode & 07777;
    if (const int error = partial.keepAs(place.path, place.haveList ? &oldMode : nullptr))
        return failOn(shown.list(), error);

    warnAbout(tallies);
    const int64_t kept = sorter.linesWritten();
    std::string said = "wrote " + shown.list() + ": " + plural(kept, "line", "lines") + " from " +
                       plural(wordsRead, "word", "words") + " read";
    if (place.haveList)
        said += " and " + plural(sorter.linesAdded() - wordsRead, "line", "lines") + " of the list";
    if (const int64_t dropped = sorter.linesAdded() - kept; dropped > 0)
        said += ", " + plural(dropped, "repeat", "repeats") + " dropped";
    if (sorter.runsWritten() > 0)
        said += " (sorted in " + plural(sorter.runsWritten(), "run", "runs") + " on the disk)";
    out.line(said);
    return 0;
}

int run(const CommandLine& line, Output& out) {
    std::vector<WordFile> files;
    std::string dir;
    int64_t memory = defaultSortMemory;
    if (const int status = readArguments(line, files, dir, memory); status >= 0) return status;
    if (const int status = openFiles(files); status != 0) return status;

    // A folder not there yet (the viewer's data folder before its first start) is made.
    if (struct stat st; ::stat(dir.c_str(), &st) != 0 && errno == ENOENT) {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) return failWith(dir, error.message());
    }
    const ListFiles shown(dir);
    if (!shown.enter()) return exitTrouble;
    std::string linkProblem;
    ListPlace place{shown, linkTarget(wordlistName, &linkProblem), false, {}, false, {}, {}};
    if (place.path.empty()) return failWith(shown.list(), linkProblem);
    place.atStart = ::lstat(place.path.c_str(), &place.start) == 0;
    removeStalePartialIndexes(place.path);
    removeStaleSortFolders(place.path + ".sort-");

    // An empty list, as a lookup without one leaves, is no list to keep.
    place.haveList = ::stat(wordlistName, &place.old) == 0 && place.old.st_size > 0;
    if (place.haveList && !line.has('a'))
        return failWith(shown.list(), "a word list is already there",
                        "add the words to it with: tarvolique-index import --add");
    if (place.haveList) {
        std::string why;
        place.oldList = openRegularFile(wordlistName, why);
        if (!place.oldList.isOpen()) return failWith(shown.list(), why);
    }
    if (const int error = writableFolderError(wordlistName))
        return failOn(shown.folder(), error, "the word list is written there");
    if (const std::string why =
            roomProblem(files, place.haveList ? place.old.st_size : 0, memory, shown.folder());
        !why.empty())
        return failWith(shown.folder(), why);

    {
        const StopOnSignals stopOnSignals;
        const int status = writeList(place, files, memory, out);
        if (status == stoppedStatus) return endStopped(shown.list(), "not imported");
        if (status != 0) return status;
    }
    // The index of the list that was there is not this list's; an n-gram index there is
    // made again too.
    const bool ngrams =
        line.has('n') || presentThroughLinks(ngramIndexPathFor(lineIndexName).c_str());
    return buildInFolder(shown, true, ngrams, out);
}

} // namespace

const Command importCommand = {"import",
                               "[--corpus CODE] FILE... DIR",
                               "make the word list from files of words",
                               help,
                               "c:anm:",
                               longOptions,
                               2,
                               size_t(-1),
                               run};

} // namespace index_tool
