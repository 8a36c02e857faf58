#include "index_grep.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "index/wordlist_access.h"
#include "wordlist/entry_number.h"
#include "wordlist/line_index.h"
#include "wordlist/match_scan.h"
#include "wordlist/ngram_index.h"
#include "wordlist/record_reader.h"
#include "wordlist/regular_file.h"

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

// The rows of every match, read from the index in blocks; errno tells why reading failed.
Printed printMatches(const MatchScan& scan, const std::string& indexPath, Output& output) {
    std::string why;
    FileDescriptor index = openRegularFile(indexPath, why);
    if (!index.isOpen()) return Printed::readFailed;
    const int fd = index.get();
    constexpr int64_t blockRecords = 4096;
    std::vector<char> records(size_t(blockRecords * recordLength));
    std::string out;
    Printed printed = Printed::all;
    scan.forEachRun([&](const EntryRun& run) {
        for (EntryNumber at = run.first; printed == Printed::all && at <= run.last;
             at += blockRecords) {
            const int64_t count = std::min(blockRecords, run.last - at + 1);
            if (!readRecords(fd, at, count, records.data())) {
                printed = Printed::readFailed;
                return;
            }
            for (int64_t i = 0; i < count; ++i) {
                Entry entry;
                std::memcpy(entry.bytes, records.data() + i * recordLength, recordLength);
                index_tool::appendBrowserRow(out, entry, at + i);
                out += '\n';
            }
            if (out.size() >= (size_t(1) << 20)) {
                if (!output.write(out)) printed = Printed::writeFailed;
                out.clear();
            }
        }
    });
    if (printed == Printed::all && !output.write(out)) printed = Printed::writeFailed;
    return printed;
}

} // namespace

int runGrep(const std::string& pattern, bool countOnly, const std::string& indexPath,
            const std::string& indexShown, int64_t entryCount, Output& out) {
    MatchScan scan;
    scan.start(indexPath, entryCount, pattern);
    if (::isatty(STDERR_FILENO)) {
        while (!scan.waitFor(std::chrono::milliseconds(100)))
            drawProgress(scan.progress());
        drawProgress(scan.progress());
        std::fputc('\n', stderr);
    } else {
        scan.wait();
    }
    const ScanProgress result = scan.progress();
    if (result.failed) return index_tool::failWith(indexShown, "reading failed");
    if (!result.ngramProblem.empty()) {
        // The problem names the file as the scan opened it; the user knows it by the folder given.
        std::string problem = result.ngramProblem;
        const std::string opened = ngramIndexPathFor(indexPath);
        if (problem.starts_with(opened))
            problem = ngramIndexPathFor(indexShown) + problem.substr(opened.size());
        index_tool::warn(problem + "; the list was searched without it");
    }

    if (countOnly) {
        out.line(std::to_string(result.matches));
    } else {
        switch (printMatches(scan, indexPath, out)) {
        case Printed::readFailed:
            return index_tool::failOn(indexShown, errno);
        case Printed::writeFailed:
            return trouble; // told once, by `out`
        case Printed::all:
            break;
        }
    }
    if (out.failed()) return trouble;
    return result.matches > 0 ? matched : noMatch;
}
