// The grep command: the pattern's scan and its rows or count written out.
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
#include "list_printer.h"
#include "row_former.h"
#include "wordlist_access.h"

namespace index_tool {

namespace {

// Like grep: 0 something matched, 1 nothing did, 2 trouble.
enum Exit { matched = 0, noMatch = 1, trouble = 2 };

// How printing the rows ended; handedOver: the scan left the word list to be read here.
enum class Printed { all, readFailed, writeFailed, handedOver };

// One line on standard error, redrawn in place: the part of the list searched and the count.
void drawProgressLine(double part, int64_t matches) {
    constexpr int width = 30;
    const double fraction = std::clamp(part, 0.0, 1.0);
    const int filled = int(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%  %s matches   ", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), int(fraction * 100),
                 groupedCount(matches).c_str());
    std::fflush(stderr);
}

// Prints the rows of the matches as the scan publishes them, in list order: everything
// published so far, written out at once, then a wait for more (GNU grep's way of writing a
// match as soon as it has one). The rows of one batch are formed on the row former's thread
// while those of the batch before are written. A row is printed only when its record matches, as
// the block matcher finds in the records read for the rows: should the word list read for the
// scan turn out not to be the index's own, the scan starts over on the index and no wrong row
// has gone out; the printing then goes on after the last row printed. Rows are printed for the
// entries after `printedThrough` only.
Printed printMatchesAsFound(const MatchScan& scan, const std::string& indexPath,
                            const Pattern& pattern, bool wordsOnly, bool showProgress,
                            Output& output, EntryNumber printedThrough) {
    std::string why;
    FileDescriptor fd = openRegularFile(indexPath, why);
    if (!fd.isOpen()) return Printed::readFailed;
    RowFormer former(fd.get(), pattern, wordsOnly);
    output.widenPipe();
    EntryNumber queuedThrough = printedThrough;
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
        if (done && scan.progress().listHandedOver) return Printed::handedOver;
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

} // namespace

void drawProgress(const ScanProgress& p) {
    drawProgressLine(p.fraction(), p.matches);
}

void waitForScan(const MatchScan& scan, bool showProgress) {
    if (!showProgress) return scan.wait();
    while (!scan.waitFor(std::chrono::milliseconds(100)))
        drawProgress(scan.progress());
    drawProgress(scan.progress());
    std::fputc('\n', stderr);
}

namespace {

// The word list's name as the user sees it, from the index's.
std::string listShown(const std::string& indexShown) {
    const std::string suffix = ".ind";
    return indexShown.ends_with(suffix) ? indexShown.substr(0, indexShown.size() - suffix.size())
                                        : indexShown;
}

} // namespace

void warnAboutNgrams(const ScanProgress& result, const std::string& indexPath,
                     const std::string& indexShown) {
    if (result.ngramProblem.empty()) return;
    // The library names the files as opened here; the user sees them with their folder.
    const std::string shownList = listShown(indexShown);
    std::string problem = result.ngramProblem;
    const std::string opened = ngramIndexPathFor(indexPath);
    if (indexPath != lineIndexName && problem.starts_with(opened))
        problem = ngramIndexPathFor(indexShown) + problem.substr(opened.size());
    else
        problem = withFolder(problem, shownList);
    // Its rebuild hint names the folder the command was given, as every hint of the tool does.
    const std::string name = std::string("/") + lineIndexName;
    if (indexShown.ends_with(name))
        problem = ListFiles(indexShown.substr(0, indexShown.size() - name.size()))
                      .withDirInHints(problem);
    warn(problem + "; the list was searched without it");
}

int failedScan(const ScanProgress& result, const std::string& indexShown) {
    if (result.failure != 0) return failOn(indexShown, result.failure);
    return failWith(indexShown, "reading failed");
}

namespace {

// The exit status once the scan's matches are printed, with what went wrong said.
int printedEnd(Printed printed, const MatchScan& scan, const std::string& indexPath,
               const std::string& indexShown, bool showProgress, int64_t matchedBefore = 0) {
    if (printed == Printed::writeFailed) return trouble; // told once, by `out`
    const int readError = errno;
    if (showProgress) {
        drawProgress(scan.progress());
        std::fputc('\n', stderr);
    }
    const ScanProgress result = scan.progress();
    if (printed == Printed::readFailed) return failOn(indexShown, readError);
    if (result.failed) return failedScan(result, indexShown);
    warnAboutNgrams(result, indexPath, indexShown);
    return result.matches > 0 || matchedBefore > 0 ? matched : noMatch;
}

// Prints the rows of a pattern over the whole list from the word list the scan handed over.
// Should the list turn out not to hold the index's entries (changed since, or more or fewer
// lines), the index is searched for the rest, after the last row printed.
int printFromList(MatchScan::HandedList list, const GrepQuery& query, const Pattern& pattern,
                  const std::string& indexPath, const std::string& indexShown, int64_t entryCount,
                  bool showProgress, Output& out) {
    // The index's last record, which the list's last line must give.
    char lastRecord[recordLength];
    {
        std::string why;
        const FileDescriptor index = openRegularFile(indexPath, why);
        if (!index.isOpen() || !readRecords(index.get(), entryCount, 1, lastRecord))
            return failOn(indexShown, errno != 0 ? errno : EIO);
    }
    using End = ListPrinted::End;
    ListPrinted printed;
    printed.end = End::disagrees; // with no list in hand, the index answers it all
    if (list.fd.isOpen()) {
        ListPrinter printer(list.fd.get(), list.identity, pattern, entryCount, lastRecord,
                            int64_t(1) << 19, query.form);
        out.widenPipe();
        std::function<void(double, int64_t)> progress;
        if (showProgress)
            progress = [](double part, int64_t matches) { drawProgressLine(part, matches); };
        printed = printer.print(out, progress);
        if (showProgress && printed.end == ListPrinted::End::all) {
            drawProgressLine(1.0, printed.matches);
            std::fputc('\n', stderr);
        }
    }
    switch (printed.end) {
    case End::all:
        return printed.matches > 0 ? matched : noMatch;
    case End::writeFailed:
        return trouble; // told once, by `out`
    case End::readFailed:
        return failOn(listShown(indexShown), printed.error);
    case End::disagrees:
        break;
    }
    MatchScan::Options options;
    options.useList = false; // the list has just been found not to be the index's
    MatchScan scan(options);
    scan.start(indexPath, entryCount, query.pattern, query.match);
    const Printed rest = printMatchesAsFound(scan, indexPath, pattern, query.form == RowForm::words,
                                             showProgress, out, printed.through);
    return printedEnd(rest, scan, indexPath, indexShown, showProgress, printed.matches);
}

} // namespace

bool showsProgress(bool countOnly) {
    // Rows printed on the terminal show the progress themselves.
    return ::isatty(STDERR_FILENO) && (countOnly || !::isatty(STDOUT_FILENO));
}

int runGrep(const GrepQuery& query, const std::string& indexPath, const std::string& indexShown,
            int64_t entryCount, Output& out) {
    if (query.distinct || query.byCorpus)
        return runGrepFigures(query, indexPath, indexShown, entryCount, out);
    const bool countOnly = query.form == RowForm::countOnly;
    // Rows of a pattern over the whole list come from the list itself (list_printer.h).
    MatchScan::Options options;
    options.handOverList = !countOnly;
    MatchScan scan(options);
    scan.start(indexPath, entryCount, query.pattern, query.match);
    const bool showProgress = showsProgress(countOnly);
    if (countOnly) {
        waitForScan(scan, showProgress);
        const ScanProgress result = scan.progress();
        if (result.failed) return failedScan(result, indexShown);
        warnAboutNgrams(result, indexPath, indexShown);
        out.line(std::to_string(result.matches));
        if (out.failed()) return trouble;
        return result.matches > 0 ? matched : noMatch;
    }

    const Pattern pattern(query.pattern, query.match);
    Printed printed = printMatchesAsFound(scan, indexPath, pattern, query.form == RowForm::words,
                                          showProgress, out, 0);
    if (printed == Printed::handedOver) {
        warnAboutNgrams(scan.progress(), indexPath, indexShown);
        return printFromList(scan.takeList(), query, pattern, indexPath, indexShown, entryCount,
                             showProgress, out);
    }
    return printedEnd(printed, scan, indexPath, indexShown, showProgress);
}

int runGrepOverList(const GrepQuery& query, const std::string& listPath,
                    const std::string& listShown, Output& out) {
    const RowForm form = query.form;
    std::string why;
    const FileDescriptor list = openRegularFile(listPath, why);
    if (!list.isOpen()) return failWith(listShown, why);
    struct stat identity {};
    if (::fstat(list.get(), &identity) != 0) return failOn(listShown, errno);
    using End = ListPrinted::End;
    const bool countOnly = form == RowForm::countOnly;
    const bool showProgress = showsProgress(countOnly);
    ListPrinter printer(list.get(), identity, Pattern(query.pattern, query.match),
                        ListPrinter::listAlone, nullptr, int64_t(1) << 19, form);
    if (!countOnly) out.widenPipe();
    std::function<void(double, int64_t)> progress;
    if (showProgress)
        progress = [](double part, int64_t matches) { drawProgressLine(part, matches); };
    const ListPrinted printed = printer.print(out, progress);
    if (showProgress && printed.end != End::writeFailed) {
        drawProgressLine(printed.end == End::all ? 1.0 : 0.0, printed.matches);
        std::fputc('\n', stderr);
    }
    switch (printed.end) {
    case End::all:
        if (countOnly && !out.line(std::to_string(printed.matches))) return trouble;
        return printed.matches > 0 ? matched : noMatch;
    case End::writeFailed:
        return trouble; // told once, by `out`
    case End::readFailed:
        return failOn(listShown, printed.error);
    case End::disagrees:
        break;
    }
    return failWith(listShown, "changed while it was read; the rows printed are those "
                               "of the list as it was before");
}

} // namespace index_tool
