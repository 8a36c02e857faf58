// tarvolique-index: builds, checks and queries the viewer's line index from a terminal, with the
// viewer's own code (the same build pass, the same jump search, the same counter and legend).
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "wordlist/character_columns.h"
#include "wordlist/corpus_legend.h"
#include "wordlist/entry_number.h"
#include "wordlist/index_builder.h"
#include "wordlist/index_freshness.h"
#include "wordlist/jump_search.h"
#include "wordlist/line_index.h"
#include "wordlist/records.h"
#include "wordlist/wordlist_files.h"

namespace {

constexpr const char* usageText =
    R"(usage: tarvolique-index build [DIR] [--force]
       tarvolique-index find TEXT [DIR]
       tarvolique-index check [DIR]
       tarvolique-index --help

The word list and its line index are looked for in DIR (default: the current directory)
under the names the viewer uses.

  build   builds the line index from the word list, with a progress bar on a terminal;
          an existing index is replaced only with --force
  find    runs the viewer's jump search for TEXT and prints the entry the browser opens
          on: its counter, its text and its corpus
  check   confirms that every index record matches its word list line and that the keys
          are in order, or names the first line where they do not

Exit status: 0 on success, 1 on a failure or mismatch, 2 on wrong usage.
)";

enum Exit { ok = 0, failed = 1, badUsage = 2 };

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarvolique-index: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'tarvolique-index --help'.\n");
    return badUsage;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "tarvolique-index: %s\n", message.c_str());
    return failed;
}

bool fileExists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string currentDirectory() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// The next line of the list, to its LF, one trailing CR cut; false at the end.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string inQuotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The viewer works in the current directory; so does everything below once DIR is entered.
bool enterDirectory(const std::string& dir) {
    if (dir.empty()) return true;
    if (::chdir(dir.c_str()) == 0) return true;
    std::fprintf(stderr, "tarvolique-index: cannot enter directory %s: %s\n", dir.c_str(),
                 std::strerror(errno));
    return false;
}

std::string humanBytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// One line on standard error, redrawn in place: bar, bytes, rate and time left.
class ProgressBar {
  public:
    void operator()(int64_t done, int64_t total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        const double fraction = total > 0 ? double(done) / double(total) : 1.0;
        const double rate = elapsed > 0 ? double(done) / elapsed : 0;
        const double left = rate > 0 ? double(total - done) / rate : NAN;
        constexpr int width = 30;
        const int filled = int(fraction * width);
        std::string bar =
            std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%  %s / %s  %s/s  %s left   ", bar.c_str(),
                     int(fraction * 100), humanBytes(double(done)).c_str(),
                     humanBytes(double(total)).c_str(), humanBytes(rate).c_str(),
                     clockText(left).c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        if (shown_) std::fputc('\n', stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    bool shown_ = false;
};

int buildCommand(const std::vector<std::string>& args) {
    bool force = false;
    std::string dir;
    for (const std::string& arg : args) {
        if (arg == "--force")
            force = true;
        else if (arg.starts_with("-") && arg != "-")
            return usageError("unknown option " + arg);
        else if (dir.empty())
            dir = arg;
        else
            return usageError("build takes one directory");
    }
    if (!enterDirectory(dir)) return failed;
    if (fileExists(lineIndexName) && !force)
        return fail("a line index already exists: " + inQuotes(lineIndexName) +
                    " (use --force to replace it)");
    if (!fileExists(wordlistName))
        return fail("no word list named " + inQuotes(wordlistName) + " in " +
                    currentDirectory());

    IndexBuildProgress progress;
    ProgressBar bar;
    if (::isatty(STDERR_FILENO))
        progress = [&bar](int64_t done, int64_t total) { bar(done, total); };
    IndexBuildResult result = buildLineIndex(wordlistName, lineIndexName, progress);
    bar.finish();
    if (!result.ok) return fail("build failed: " + result.error);
    std::printf("built %s: %lld records\n", lineIndexName, static_cast<long long>(result.records));
    return ok;
}

int findCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("find needs a TEXT");
    if (args.size() > 2) return usageError("find takes a TEXT and at most one directory");
    if (!enterDirectory(args.size() == 2 ? args[1] : std::string())) return failed;
    if (!fileExists(lineIndexName))
        return fail("no line index in " + currentDirectory() +
                    " (build it with: tarvolique-index build)");
    if (indexIsStale(wordlistName, lineIndexName))
        return fail("the line index is older than the word list " + inQuotes(wordlistName) +
                    " (rebuild it with: tarvolique-index build --force)");
    const int64_t count = existingEntryCount(lineIndexName);
    LineIndex index = openLineIndex(lineIndexName);
    if (!index.isOpen()) return fail("cannot open " + inQuotes(lineIndexName));
    if (count < 1) {
        closeLineIndex(index);
        return fail("the line index holds no records");
    }
    // The viewer lower-cases the typed text before it searches; the search does it as well.
    const EntryNumber found = jumpSearchSilent(index, count, searchTextFor(args[0]));
    const Entry entry = fetchEntry(index, found);
    closeLineIndex(index);

    // The browser's row: entry text, then the corpus name (which begins with a space).
    std::string row = formatEntryNumber(found) + "  " + inByteColumns(entryText(entry)) +
                      std::string(corpusNameFor(std::string_view(entry.bytes, recordLength)));
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    std::printf("%s\n", row.c_str());
    return ok;
}

// Reads the index front to back in big blocks, one record at a time.
class RecordReader {
  public:
    explicit RecordReader(const char* path) : file_(std::fopen(path, "rb")) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, size_t(1) << 20);
    }
    ~RecordReader() {
        if (file_) std::fclose(file_);
    }
    bool isOpen() const { return file_ != nullptr; }
    // The bytes of the next record read into out: recordLength, fewer at the end.
    size_t next(char* out) { return std::fread(out, 1, size_t(recordLength), file_); }
    bool failed() const { return std::ferror(file_) != 0; }

  private:
    std::FILE* file_;
};

int checkCommand(const std::vector<std::string>& args) {
    if (args.size() > 1) return usageError("check takes at most one directory");
    if (!args.empty() && args[0].starts_with("-")) return usageError("unknown option " + args[0]);
    if (!enterDirectory(args.empty() ? std::string() : args[0])) return failed;
    if (!fileExists(wordlistName))
        return fail("no word list named " + inQuotes(wordlistName) + " in " +
                    currentDirectory());
    if (!fileExists(lineIndexName))
        return fail("no line index in " + currentDirectory());

    RecordReader index(lineIndexName);
    std::FILE* list = std::fopen(wordlistName, "rb");
    if (!index.isOpen() || !list) {
        if (list) std::fclose(list);
        return fail("cannot open the word list or the line index");
    }
    std::setvbuf(list, nullptr, _IOFBF, size_t(1) << 20);
    auto finish = [&](int status) {
        std::fclose(list);
        return status;
    };

    std::string line, previousKey, key;
    char expected[recordLength], actual[recordLength];
    int64_t n = 0;
    while (readLine(list, line)) {
        ++n;
        formRecord(line, expected);
        const size_t got = index.next(actual);
        if (got < size_t(recordLength)) {
            if (index.failed()) return finish(fail("reading the line index failed"));
            return finish(fail("line " + std::to_string(n) + ": the index ends before the " +
                               "word list (it holds " + std::to_string(n - 1) + " whole records)"));
        }
        if (std::memcmp(expected, actual, size_t(recordLength)) != 0)
            return finish(fail("line " + std::to_string(n) + ": the index record differs from " +
                               "the word list line"));
        Entry entry;
        std::memcpy(entry.bytes, expected, size_t(recordLength));
        key = entryKey(entry);
        if (n > 1 && compareKeys(key, previousKey) < 0)
            return finish(fail("line " + std::to_string(n) + ": key " + inQuotes(key) +
                               " sorts before the key " + inQuotes(previousKey) +
                               " of the line above"));
        previousKey.swap(key);
    }
    if (std::ferror(list)) return finish(fail("reading the word list failed"));
    if (index.next(actual) > 0)
        return finish(fail("the index holds more than the " + std::to_string(n) +
                           " records of the word list"));
    if (index.failed()) return finish(fail("reading the line index failed"));
    std::printf("ok: %lld records match the word list, keys in order\n", static_cast<long long>(n));
    return finish(ok);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("missing command");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usageText, stdout);
        return ok;
    }

    if (command == "build") return buildCommand(args);
    if (command == "find") return findCommand(args);
    if (command == "check") return checkCommand(args);
    return usageError("unknown command " + inQuotes(command));
}
