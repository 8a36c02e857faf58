#include "index_grep.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "list_files.h"
#include "wordlist_access.h"

namespace {

using index_tool::Output;

// Like grep: 0 something matched, 1 nothing did, 2 trouble.
enum Exit { matched = 0, noMatch = 1, trouble = 2 };

// How printing the rows ended.
enum class Printed { all, readFailed, writeFailed };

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

// The index read in windows of up to 4096 records from the first one asked for, as far as the
// last one that will be asked for: the rows of nearby matches come from one read, in order, and
// a lone match costs the read of its own record only.
class RecordWindow {
  public:
    static constexpr int64_t windowRecords = 4096;
    explicit RecordWindow(int fd) : fd_(fd), bytes_(size_t(windowRecords * recordLength)) {}
    // Record n's bytes, when records up to `last` (n or later) are asked for next; null (errno
    // says why) when the index could not be read.
    const char* record(EntryNumber n, EntryNumber last) {
        if (n < first_ || n >= first_ + held_) {
            held_ = std::clamp<int64_t>(last - n + 1, 1, windowRecords);
            if (!readRecords(fd_, n, held_, bytes_.data())) {
                held_ = 0;
                return nullptr;
            }
            first_ = n;
        }
        return bytes_.data() + (n - first_) * recordLength;
    }

  private:
    int fd_;
    std::vector<char> bytes_;
    EntryNumber first_ = 0;
    int64_t held_ = 0; // records read from first_ on
};

// Prints the rows of the matches as the scan publishes them, in list order: everything
// published so far, written out at once, then a wait for more (GNU grep's way of writing a
// match as soon as it has one). A row is printed only when its record matches: should the word
// list read for the scan turn out not to be the index's own, the scan starts over on the index
// and no wrong row has gone out; the printing then goes on after the last row printed.
Printed printMatchesAsFound(const MatchScan& scan, const std::string& indexPath,
                            const std::string& patternText, bool showProgress, Output& output) {
    std::string why;
    FileDescriptor fd = openRegularFile(indexPath, why);
    if (!fd.isOpen()) return Printed::readFailed;
    const Pattern pattern(patternText);
    RecordWindow window(fd.get());
    const auto rows = std::make_unique<index_tool::BrowserRowWriter>();
    EntryNumber printedThrough = 0;
    bool readOk = true, writeOk = true;
    std::string out;
    const auto spill = [&] {
        if (writeOk && !output.write(out)) writeOk = false;
        out.clear();
    };
    for (;;) {
        // Read first: once the scan is done, one more visit sees all it published.
        const bool done = scan.done();
        const int64_t seen = scan.count();
        // Runs are held until they reach beyond one window from the first of them: the window
        // then reads as far as the last one held.
        std::vector<EntryRun> held;
        const auto printHeld = [&] {
            for (const EntryRun& run : held)
                for (EntryNumber n = run.first; readOk && writeOk && n <= run.last; ++n) {
                    const char* record = window.record(n, held.back().last);
                    if (!record) {
                        readOk = false;
                        return;
                    }
                    if (pattern.matchesRecord(record)) {
                        Entry entry;
                        std::memcpy(entry.bytes, record, recordLength);
                        rows->append(out, entry, n);
                        out += '\n';
                    }
                    printedThrough = n;
                    if (out.size() >= (size_t(1) << 20)) spill();
                }
            held.clear();
        };
        scan.forEachRunAfter(printedThrough, [&](const EntryRun& run) {
            if (!held.empty() && run.last - held.front().first >= RecordWindow::windowRecords)
                printHeld();
            held.push_back(run);
        });
        printHeld();
        spill();
        if (!writeOk || !output.flush()) return Printed::writeFailed;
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

// Says why an n-gram index beside the line index was set aside, naming it as the user did.
void warnAboutNgrams(const ScanProgress& result, const std::string& indexPath,
                     const std::string& indexShown) {
    if (result.ngramProblem.empty()) return;
    // The library names the files as opened here; the user sees them with their folder.
    const std::string suffix = ".ind";
    const std::string shownList = indexShown.ends_with(suffix)
                                      ? indexShown.substr(0, indexShown.size() - suffix.size())
                                      : indexShown;
    std::string problem = result.ngramProblem;
    const std::string opened = ngramIndexPathFor(indexPath);
    if (indexPath != lineIndexName && problem.starts_with(opened))
        problem = ngramIndexPathFor(indexShown) + problem.substr(opened.size());
    else
        problem = index_tool::withFolder(problem, shownList);
    index_tool::warn(problem + "; the list was searched without it");
}

// A scan that failed: why, when the scan knows (no memory, no thread to be had).
int failedScan(const ScanProgress& result, const std::string& indexShown) {
    if (result.failure != 0) return index_tool::failOn(indexShown, result.failure);
    return index_tool::failWith(indexShown, "reading failed");
}

} // namespace

int runGrep(const std::string& pattern, bool countOnly, const std::string& indexPath,
            const std::string& indexShown, int64_t entryCount, Output& out) {
    MatchScan scan;
    scan.start(indexPath, entryCount, pattern);
    // Rows printed on the terminal show the progress themselves.
    const bool showProgress = ::isatty(STDERR_FILENO) && (countOnly || !::isatty(STDOUT_FILENO));
    if (countOnly) {
        waitForScan(scan, showProgress);
        const ScanProgress result = scan.progress();
        if (result.failed) return failedScan(result, indexShown);
        warnAboutNgrams(result, indexPath, indexShown);
        out.line(std::to_string(result.matches));
        if (out.failed()) return trouble;
        return result.matches > 0 ? matched : noMatch;
    }

    const Printed printed = printMatchesAsFound(scan, indexPath, pattern, showProgress, out);
    if (printed == Printed::writeFailed) return trouble; // told once, by `out`
    const int readError = errno;
    if (showProgress) {
        drawProgress(scan.progress());
        std::fputc('\n', stderr);
    }
    const ScanProgress result = scan.progress();
    if (printed == Printed::readFailed) return index_tool::failOn(indexShown, readError);
    if (result.failed) return failedScan(result, indexShown);
    warnAboutNgrams(result, indexPath, indexShown);
    return result.matches > 0 ? matched : noMatch;
}
