#include "index_grep.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/posix_file.h"
#include "wordlist/character_columns.h"
#include "wordlist/corpus_legend.h"
#include "wordlist/entry_number.h"
#include "wordlist/index_freshness.h"
#include "wordlist/line_index.h"
#include "wordlist/match_scan.h"
#include "wordlist/pattern.h"
#include "wordlist/record_reader.h"
#include "wordlist/wordlist_files.h"

namespace {

// Like grep: 0 something matched, 1 nothing did (or the output failed), 2 trouble.
enum Exit { matched = 0, noMatch = 1, trouble = 2 };

int fail(const std::string& message) {
    std::fprintf(stderr, "tarvolique-index: %s\n", message.c_str());
    return trouble;
}

// One line on standard error, redrawn in place: the part of the range scanned and the count.
void drawProgress(const ScanProgress& p) {
    constexpr int width = 30;
    const double fraction = std::clamp(p.fraction(), 0.0, 1.0);
    const int filled = int(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%  %s matches   ", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), int(fraction * 100),
                 groupedCount(p.matches).c_str());
    std::fflush(stderr);
}

// Rows on their way to standard output, written with write(2) in pieces of up to 1 MiB: the
// first write that fails ends the printing (a closed pipe: the reader has what it wanted).
class RowOutput {
  public:
    std::string& buffer() { return out_; }
    // Writes the buffer out when it has grown past a piece; false once a write failed.
    bool spill() { return out_.size() < (size_t(1) << 20) || flush(); }
    bool flush() {
        for (size_t at = 0; error_ == 0 && at < out_.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, out_.data() + at, out_.size() - at);
            if (n > 0)
                at += size_t(n);
            else if (n == 0)
                error_ = EIO; // nothing taken: no progress to wait for
            else if (errno != EINTR)
                error_ = errno;
        }
        out_.clear();
        return error_ == 0;
    }
    int error() const { return error_; } // errno of the failed write, 0 while none failed

  private:
    std::string out_;
    int error_ = 0;
};

// The browser's row for an entry: counter, entry text, then the corpus name (which begins with
// a space), without trailing spaces.
void appendRow(std::string& out, EntryNumber n, const char* record) {
    Entry entry;
    std::memcpy(entry.bytes, record, recordLength);
    const size_t start = out.size();
    out += formatEntryNumber(n);
    out += "  ";
    out += inByteColumns(entryText(entry));
    out += corpusNameFor(std::string_view(entry.bytes, recordLength));
    while (out.size() > start && out.back() == ' ')
        out.pop_back();
    out += '\n';
}

enum class Printed { all, readFailed, writeFailed };

// The index read in windows of 4096 records from the first one asked for: the rows of nearby
// matches come from one read, in order.
class RecordWindow {
  public:
    explicit RecordWindow(int fd) : fd_(fd), bytes_(size_t(windowRecords * recordLength)) {}
    // Record n's bytes; null when the index could not be read.
    const char* record(EntryNumber n) {
        if (!filled_ || n < first_ || n >= first_ + windowRecords) {
            if (!readRecords(fd_, n, windowRecords, bytes_.data())) return nullptr;
            first_ = n;
            filled_ = true;
        }
        return bytes_.data() + (n - first_) * recordLength;
    }

  private:
    static constexpr int64_t windowRecords = 4096;
    int fd_;
    std::vector<char> bytes_;
    EntryNumber first_ = 0;
    bool filled_ = false;
};

// Prints the rows of the matches as the scan publishes them, in list order: everything
// published so far, written out at once, then a wait for more (GNU grep's way of writing a
// match as soon as it has one). A row is printed only when its record matches: should the word
// list read for the scan turn out not to be the index's own, the scan starts over on the index
// and no wrong row has gone out; the printing then goes on after the last row printed.
Printed printMatchesAsFound(const MatchScan& scan, const std::string& indexPath,
                            const std::string& patternText, bool showProgress, RowOutput& output) {
    FileDescriptor fd(::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen()) return Printed::readFailed;
    const Pattern pattern(patternText);
    RecordWindow window(fd.get());
    EntryNumber printedThrough = 0;
    bool readOk = true;
    std::string& out = output.buffer();
    for (;;) {
        // Read first: once the scan is done, one more visit sees all it published.
        const bool done = scan.done();
        const int64_t seen = scan.count();
        scan.forEachRunAfter(printedThrough, [&](const EntryRun& run) {
            for (EntryNumber n = run.first; readOk && output.error() == 0 && n <= run.last; ++n) {
                const char* record = window.record(n);
                if (!record) {
                    readOk = false;
                    return;
                }
                if (pattern.matchesRecord(record)) appendRow(out, n, record);
                printedThrough = n;
                output.spill();
            }
        });
        if (!output.flush()) return Printed::writeFailed;
        if (!readOk) return Printed::readFailed;
        if (done) return Printed::all;
        if (!scan.waitForMatches(seen, std::chrono::milliseconds(100)) && showProgress)
            drawProgress(scan.progress());
    }
}

// Waits for the end of the scan, with the progress line on a terminal.
void waitForScan(const MatchScan& scan, bool showProgress) {
    if (!showProgress) return scan.wait();
    while (!scan.waitFor(std::chrono::milliseconds(100)))
        drawProgress(scan.progress());
    drawProgress(scan.progress());
    std::fputc('\n', stderr);
}

} // namespace

int runGrep(const std::string& pattern, bool countOnly, const std::string& dir) {
    const std::string where = dir.empty() ? std::string(".") : dir;
    struct stat st {};
    if (::stat(where.c_str(), &st) != 0)
        return fail("cannot enter directory " + where + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail("cannot enter directory " + where + ": not a directory");
    const std::string indexPath = where + "/" + lineIndexName;
    if (::stat(indexPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail("no line index in " + where + " (build it with: tarvolique-index build)");
    const int64_t entryCount = int64_t(st.st_size) / recordLength;
    if (indexIsStale(where + "/" + wordlistName, indexPath))
        return fail(indexPath + ": not built from the word list " + where + "/" + wordlistName +
                    " beside it (rebuild it with: tarvolique-index build --force)");

    MatchScan scan;
    scan.start(indexPath, entryCount, pattern);
    // Rows printed on the terminal show the progress themselves.
    const bool showProgress = ::isatty(STDERR_FILENO) && (countOnly || !::isatty(STDOUT_FILENO));
    if (countOnly) {
        waitForScan(scan, showProgress);
        const ScanProgress result = scan.progress();
        if (result.failed) return fail("cannot read the line index " + indexPath);
        std::printf("%lld\n", static_cast<long long>(result.matches));
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fail(std::string("standard output: ") + std::strerror(errno));
            return noMatch; // a failure, as for the other commands
        }
        return result.matches > 0 ? matched : noMatch;
    }

    RowOutput output;
    const Printed printed = printMatchesAsFound(scan, indexPath, pattern, showProgress, output);
    if (showProgress && printed != Printed::writeFailed) {
        drawProgress(scan.progress());
        std::fputc('\n', stderr);
    }
    if (printed == Printed::writeFailed) {
        // A reader that closed the pipe has all it wanted: no message, as GNU grep.
        if (output.error() != EPIPE)
            fail(std::string("standard output: ") + std::strerror(output.error()));
        return noMatch; // a failure, as for the other commands
    }
    const ScanProgress result = scan.progress();
    if (printed == Printed::readFailed || result.failed)
        return fail("cannot read the line index " + indexPath);
    return result.matches > 0 ? matched : noMatch;
}
