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
#include "row_former.h"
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

// Prints the rows of the matches as the scan publishes them, in list order: everything
// published so far, written out at once, then a wait for more (GNU grep's way of writing a
// match as soon as it has one). The rows of one batch are formed on the row former's thread
// while those of the batch before are written. A row is printed only when its record matches, as
// the block matcher finds in the records read for the rows: should the word list read for the
// scan turn out not to be the index's own, the scan starts over on the index and no wrong row
// has gone out; the printing then goes on after the last row printed.
Printed printMatchesAsFound(const MatchScan& scan, const std::string& indexPath,
                            const std::string& patternText, bool showProgress, Output& output) {
    using index_tool::RowBatch;
    using index_tool::RowFormer;
    using index_tool::Span;
    std::string why;
    FileDescriptor fd = openRegularFile(indexPath, why);
    if (!fd.isOpen()) return Printed::readFailed;
    RowFormer former(fd.get(), patternText);
    output.widenPipe();
    EntryNumber queuedThrough = 0;
    bool writeOk = true, readOk = true;
    int readError = 0;
    const auto writeOldest = [&] {
        std::unique_ptr<RowBatch> batch = former.take();
        // Nothing after a failed read: the rows before it, in its batch, are the last.
        if (writeOk && readOk && batch->size > 0 &&
            !output.write(std::string_view(batch->rows.get(), batch->size)))
            writeOk = false;
        if (batch->readFailed && readOk) {
            readOk = false;
            readError = batch->readError;
        }
        former.reuse(std::move(batch));
    };
    std::vector<Span> batch;
    const auto queueBatch = [&] {
        if (!batch.empty() && writeOk && readOk) former.queue(std::move(batch));
        batch.clear();
        // The rows of the batches after the oldest are formed while it is written.
        while (former.queued() > 2)
            writeOldest();
    };
    for (;;) {
        // Read first: once the scan is done, one more visit sees all it published.
        const bool done = scan.done();
        const int64_t seen = scan.count();
        scan.forEachSpanAfter(queuedThrough, [&](const EntryRun& entries, bool exact) {
            // Batches of spans within RowFormer::batchEntries from their first entry.
            Span span{entries, exact};
            for (;;) {
                const EntryNumber from =
                    batch.empty() ? span.entries.first : batch.front().entries.first;
                const EntryNumber limit = from + RowFormer::batchEntries - 1;
                if (span.entries.first > limit) {
                    queueBatch();
                    continue;
                }
                if (span.entries.last <= limit) {
                    batch.push_back(span);
                    break;
                }
                batch.push_back({{span.entries.first, limit}, span.exact});
                queueBatch();
                span.entries.first = limit + 1;
            }
            queuedThrough = entries.last;
        });
        queueBatch();
        while (former.queued() > 0)
            writeOldest();
        if (!writeOk || !output.flush()) return Printed::writeFailed;
        if (!readOk) {
            errno = readError;
            return Printed::readFailed;
        }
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
