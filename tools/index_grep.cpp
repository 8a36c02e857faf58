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

#include "wordlist/character_columns.h"
#include "wordlist/corpus_legend.h"
#include "wordlist/entry_number.h"
#include "wordlist/index_freshness.h"
#include "wordlist/line_index.h"
#include "wordlist/match_scan.h"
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

// The rows of every match, read from the index in blocks.
bool printMatches(const MatchScan& scan, const std::string& indexPath) {
    const int fd = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr int64_t blockRecords = 4096;
    std::vector<char> records(size_t(blockRecords * recordLength));
    std::string out;
    bool ok = true;
    scan.forEachRun([&](const EntryRun& run) {
        for (EntryNumber at = run.first; ok && at <= run.last; at += blockRecords) {
            const int64_t count = std::min(blockRecords, run.last - at + 1);
            if (!readRecords(fd, at, count, records.data())) {
                ok = false;
                return;
            }
            for (int64_t i = 0; i < count; ++i) {
                Entry entry;
                std::memcpy(entry.bytes, records.data() + i * recordLength, recordLength);
                // The browser's row: counter, entry text, then the corpus name (which begins
                // with a space), without trailing spaces.
                const size_t start = out.size();
                out += formatEntryNumber(at + i);
                out += "  ";
                out += inByteColumns(entryText(entry));
                out += corpusNameFor(std::string_view(entry.bytes, recordLength));
                while (out.size() > start && out.back() == ' ')
                    out.pop_back();
                out += '\n';
            }
            if (out.size() >= (size_t(1) << 20)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    ::close(fd);
    return ok;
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
    if (::isatty(STDERR_FILENO)) {
        while (!scan.waitFor(std::chrono::milliseconds(100)))
            drawProgress(scan.progress());
        drawProgress(scan.progress());
        std::fputc('\n', stderr);
    } else {
        scan.wait();
    }
    const ScanProgress result = scan.progress();
    if (result.failed) return fail("cannot read the line index " + indexPath);
    if (!result.ngramProblem.empty())
        std::fprintf(stderr, "tarvolique-index: warning: %s; the list was searched without it\n",
                     result.ngramProblem.c_str());

    if (countOnly) {
        std::printf("%lld\n", static_cast<long long>(result.matches));
    } else if (!printMatches(scan, indexPath)) {
        return fail("cannot read the line index " + indexPath);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fail(std::string("standard output: ") + std::strerror(errno));
        return noMatch; // a failure, as for the other commands
    }
    return result.matches > 0 ? matched : noMatch;
}
