// Reading the matches' records in windows, spans close together joined.
#include "wordlist/scan/match_records.h"

#include <algorithm>
#include <cerrno>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

namespace {
// Spans this close together are read in one piece; a piece holds at most `windowRecords`.
constexpr int64_t joinRecords = 64;
constexpr int64_t windowRecords = 8192;
} // namespace

bool MatchRecords::readMore(const MatchScan& scan, int64_t most, const Visit& visit) {
    std::vector<EntryRun> spans;
    int64_t taken = 0;
    scan.forEachSpanAfter(through_, [&](const EntryRun& run, bool) {
        if (most > 0 && taken >= most) return;
        EntryRun r = run;
        if (most > 0) r.last = std::min(r.last, r.first + (most - taken) - 1);
        taken += r.last - r.first + 1;
        spans.push_back(r);
    });
    if (spans.empty()) return true;
    if (!readSpans(spans, visit)) return false;
    through_ = spans.back().last;
    return true;
}

bool MatchRecords::readSpans(const std::vector<EntryRun>& spans, const Visit& visit) {
    size_t i = 0;
    EntryNumber next = spans.front().first; // the first entry not yet read
    while (i < spans.size()) {
        // One window: from `next` on, over the spans that start within reach.
        const EntryNumber first = std::max(next, spans[i].first);
        EntryNumber last = std::min(spans[i].last, first + windowRecords - 1);
        for (size_t j = i + 1; j < spans.size() && last == spans[j - 1].last; ++j) {
            if (spans[j].first - last > joinRecords) break;
            last = std::min(spans[j].last, first + windowRecords - 1);
        }
        const int64_t count = last - first + 1;
        buffer_.resize(size_t(count * recordLength));
        const int64_t got =
            readFully(fd_, buffer_.data(), buffer_.size(), (first - 1) * recordLength);
        if (got < 0) return false;
        // Records past the end of the file read as zero bytes, as in the scan.
        std::fill(buffer_.begin() + got, buffer_.end(), 0);
        for (; i < spans.size() && spans[i].first <= last; ++i) {
            const EntryRun& s = spans[i];
            const EntryNumber to = std::min(s.last, last);
            for (EntryNumber n = std::max(s.first, first); n <= to; ++n) {
                const char* record = buffer_.data() + (n - first) * recordLength;
                if (pattern_.matchesRecord(record)) visit(n, record);
            }
            if (to < s.last) break; // the span goes on in the next window
        }
        next = last + 1;
    }
    return true;
}
