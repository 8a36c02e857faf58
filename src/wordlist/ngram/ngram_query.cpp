// A pattern's candidates from the posting lists, and their records matched.
#include "wordlist/ngram/ngram_query.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/uio.h>
#include <utility>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

using namespace ngram;

namespace {

// The index answers while that costs less than the scan, both counted in bytes the scan reads
// (the word list for the whole list, else the records of the range): a candidate's record read
// and matched costs `candidateCost` of them, a byte of posting list decoded `postingByteCost`.
// Measured at 100 million lines (bench/ngram_index.sh, '*a#e', some 1.7 million candidates): a
// candidate cost as much as about 250 bytes of the scan with the files in memory and about 1.2 KB
// with them on the disk (a page read of its own); the cost taken is the disk's, so that a pattern
// never waits on the disk longer than the scan would. Small answers always come from the index.
constexpr double candidateCost = 1024;
constexpr double postingByteCost = 4;
constexpr int64_t alwaysDense = 1024;
// Further lists are intersected only while at most this many times the smallest (decoding
// them costs more than matching the candidates they would remove), at most this many of them.
constexpr uint64_t widerFactor = 32;
constexpr size_t maxLists = 4;
// Candidates whose records lie this close together are read in one piece.
constexpr int64_t joinRecords = 128;
// Candidates matched at once: few at first, so the first matches come at once, then more.
constexpr size_t firstBatch = 64;
constexpr size_t largestBatch = 4096;
constexpr size_t largestRunBatch = size_t(1) << 16; // runs of a length handed over at once

// Matches candidate entries against their records, in list order, and hands the matches over a
// batch at a time. Records already in memory are read at once, one read a group of close
// candidates. From the first one that is not, the system is asked for the records of the
// candidates ahead of the one read (up to two batches), so that the disk fetches them together
// and not one after another.
class Verifier {
  public:
    Verifier(int fd, const Pattern& pattern, const NgramSink& sink, const RecordSink& records)
        : fd_(fd), pattern_(pattern), sink_(sink), records_(records) {}
    // Candidates come in increasing order.
    void add(EntryNumber n) {
        candidates_.push_back(n);
        if (candidates_.size() - next_ >= 2 * batch_)
            verify(batch_, candidates_[next_ + batch_ - 1]);
    }
    // Matches what is left and hands it over with `through` as the last entry looked at.
    void finish(EntryNumber through) {
        while (candidates_.size() - next_ > batch_)
            verify(batch_, candidates_[next_ + batch_ - 1]);
        verify(candidates_.size() - next_, through);
    }

  private:
    void verify(size_t count, EntryNumber through) {
        std::vector<EntryRun> runs;
        const size_t end = next_ + count;
        while (next_ < end) {
            size_t j = next_ + 1;
            while (j < end && candidates_[j] - candidates_[next_] < joinRecords)
                ++j;
            const EntryNumber first = candidates_[next_];
            read(first, candidates_[j - 1] - first + 1);
            for (; next_ < j; ++next_) {
                const char* record = buffer_.data() + (candidates_[next_] - first) * recordLength;
                if (!pattern_.matchesRecord(record)) continue;
                appendEntry(runs, candidates_[next_]);
                if (records_) records_(candidates_[next_], record);
            }
        }
        if (next_ == candidates_.size()) {
            candidates_.clear();
            next_ = 0;
        } else if (next_ >= candidates_.size() / 2) {
            candidates_.erase(candidates_.begin(), candidates_.begin() + int64_t(next_));
            next_ = 0;
        }
        batch_ = std::min(largestBatch, batch_ * 2);
        sink_(std::move(runs), through);
    }

    // Reads `count` records from entry `first` into buffer_; records past the end of the file
    // read as zero bytes, as in the scan.
    void read(EntryNumber first, int64_t count) {
        buffer_.resize(size_t(count * recordLength));
        const int64_t offset = (first - 1) * recordLength;
        if (!cold_) {
            // Without waiting for the disk: all of it, or it is not (all) in memory, or at the
            // end of the file, or the system cannot tell.
            iovec piece{buffer_.data(), buffer_.size()};
            if (::preadv2(fd_, &piece, 1, offset, RWF_NOWAIT) == ssize_t(buffer_.size())) return;
            cold_ = true;
        }
        askAhead();
        const int64_t got = readFully(fd_, buffer_.data(), buffer_.size(), offset);
        std::fill(buffer_.begin() + std::max<int64_t>(0, got), buffer_.end(), 0);
    }

    // Asks for the records of the candidates from the next one on, two batches of them, that
    // were not asked for yet.
    void askAhead() {
        const size_t until = std::min(candidates_.size(), next_ + 2 * batch_);
        size_t i = size_t(std::upper_bound(candidates_.begin() + int64_t(next_),
                                           candidates_.begin() + int64_t(until), askedThrough_) -
                          candidates_.begin());
        while (i < until) {
            size_t j = i + 1;
            while (j < until && candidates_[j] - candidates_[i] < joinRecords)
                ++j;
            ::posix_fadvise(fd_, (candidates_[i] - 1) * recordLength,
                            (candidates_[j - 1] - candidates_[i] + 1) * recordLength,
                            POSIX_FADV_WILLNEED);
            askedThrough_ = candidates_[j - 1];
            i = j;
        }
    }

    int fd_;
    const Pattern& pattern_;
    const NgramSink& sink_;
    const RecordSink& records_;
    std::vector<EntryNumber> candidates_; // from next_ on: not matched yet
    size_t next_ = 0;
    std::vector<char> buffer_;
    size_t batch_ = firstBatch;
    bool cold_ = false;            // a record was not in memory: ask ahead from now on
    EntryNumber askedThrough_ = 0; // the last candidate whose record was asked for
};

// The lists of a way that are intersected, the smallest first.
std::vector<NgramDirectoryEntry> listsToRead(std::vector<NgramDirectoryEntry> lists) {
    std::sort(lists.begin(), lists.end(),
              [](const NgramDirectoryEntry& a, const NgramDirectoryEntry& b) {
                  return a.count < b.count;
              });
    size_t used = 1;
    while (used < lists.size() && used < maxLists &&
           lists[used].count <= widerFactor * lists[0].count)
        ++used;
    lists.resize(std::min(used, lists.size()));
    return lists;
}

// The entries (0-based) in all of the lists (listsToRead's), within the range, in order, handed
// to `take`. False when a list turned out damaged (every list is read to its end and checked: a
// damaged one may have hidden matches).
template <class Take>
bool intersect(NgramIndex& index, const std::vector<NgramDirectoryEntry>& lists, EntryRange range,
               const std::atomic<bool>& cancelled, Take&& take) {
    std::vector<PostingCursor> cursors;
    for (size_t i = 0; i < lists.size(); ++i) {
        cursors.emplace_back(index.fd(), lists[i], index.entryCount());
        cursors.back().seek(range.first - 1);
    }
    PostingCursor& lead = cursors[0];
    const int64_t lastOrdinal = range.last - 1;
    while (!lead.atEnd() && lead.value() <= lastOrdinal) {
        if (cancelled.load(std::memory_order_relaxed)) return true;
        const int64_t candidate = lead.value();
        int64_t further = candidate;
        for (size_t i = 1; i < cursors.size() && further == candidate; ++i) {
            cursors[i].seek(candidate);
            further = cursors[i].atEnd() ? lastOrdinal + 1 : cursors[i].value();
        }
        if (further == candidate) {
            if (!take(candidate)) return true; // the caller has enough
            lead.next();
        } else {
            lead.seek(further);
        }
    }
    for (PostingCursor& c : cursors)
        if (!c.finish()) return index.damaged("a posting list does not agree with its checksum");
    return true;
}

// What the scan of the range reads: the word list for the whole list, else the range's records.
double scanBytes(const NgramIndex& index, EntryRange range) {
    if (range.size() >= index.entryCount()) return double(index.header().listBytes);
    return double(range.size()) * double(recordLength);
}

// Candidates of one or more ways (a union of intersections), gathered and put in order, then
// matched. Not answered when they come to more than `cap`: reading their records would cost
// more than the scan.
NgramOutcome fromLists(NgramIndex& index, const std::vector<std::vector<NgramDirectoryEntry>>& ways,
                       const Pattern& pattern, EntryRange range, int indexFd, int64_t cap,
                       const std::atomic<bool>& cancelled, const NgramSink& sink,
                       const RecordSink& records) {
    std::vector<int64_t> candidates;
    bool over = false;
    for (const auto& way : ways) {
        const bool read = intersect(index, way, range, cancelled, [&](int64_t ordinal) {
            candidates.push_back(ordinal);
            return int64_t(candidates.size()) <= cap;
        });
        if (!read) return NgramOutcome::damaged;
        if ((over = int64_t(candidates.size()) > cap)) break;
    }
    if (over) return NgramOutcome::notAnswered;
    if (ways.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    Verifier verifier(indexFd, pattern, sink, records);
    for (int64_t c : candidates) {
        if (cancelled.load(std::memory_order_relaxed)) return NgramOutcome::answered;
        verifier.add(c + 1);
    }
    verifier.finish(range.last);
    return NgramOutcome::answered;
}

NgramOutcome fromLengths(NgramIndex& index, const NgramPlan& plan, const Pattern& pattern,
                         EntryRange range, int indexFd, const std::atomic<bool>& cancelled,
                         const NgramSink& sink, const RecordSink& records) {
    std::optional<NgramDirectoryEntry> entry;
    if (plan.characters <= maxKeyCharacters && !index.find(lengthCode(plan.characters), entry))
        return NgramOutcome::damaged;
    if (!entry) {
        sink({}, range.last); // no key is that long
        return NgramOutcome::answered;
    }
    if (!plan.lengthsOnly) {
        // The length's entries in the range, each a candidate, against the scan.
        const double share = double(entry->count) / double(index.entryCount());
        const double candidates = share * double(range.size());
        if (candidates > double(alwaysDense) &&
            candidates * candidateCost + double(entry->bytes) * postingByteCost >
                scanBytes(index, range))
            return NgramOutcome::notAnswered;
    }
    PostingCursor cursor(index.fd(), *entry, index.entryCount());
    cursor.seek(range.first - 1);
    const int64_t lastOrdinal = range.last - 1;
    if (plan.lengthsOnly) {
        // Every entry of the list matches: its runs are handed over as they are, a batch at a
        // time, few at first so that the first page comes at once.
        std::vector<EntryRun> runs;
        size_t batch = firstBatch;
        while (!cursor.atEnd() && cursor.value() <= lastOrdinal) {
            if (cancelled.load(std::memory_order_relaxed)) return NgramOutcome::answered;
            const EntryNumber first = cursor.value() + 1;
            const EntryNumber last = std::min(cursor.runLast(), lastOrdinal) + 1;
            if (!runs.empty() && runs.back().last + 1 == first)
                runs.back().last = last;
            else
                runs.push_back({first, last});
            if (runs.size() >= batch) {
                sink(std::exchange(runs, {}), last);
                batch = std::min(largestRunBatch, batch * 4);
            }
            cursor.seek(last);
        }
        if (!cursor.finish()) {
            index.damaged("a posting list does not agree with its checksum");
            return NgramOutcome::damaged;
        }
        sink(std::move(runs), range.last);
        return NgramOutcome::answered;
    }
    Verifier verifier(indexFd, pattern, sink, records);
    for (; !cursor.atEnd() && cursor.value() <= lastOrdinal; cursor.next()) {
        if (cancelled.load(std::memory_order_relaxed)) return NgramOutcome::answered;
        verifier.add(cursor.value() + 1);
    }
    if (!cursor.finish()) {
        index.damaged("a posting list does not agree with its checksum");
        return NgramOutcome::damaged;
    }
    verifier.finish(range.last);
    return NgramOutcome::answered;
}

} // namespace

namespace {

// The stored lists of a set of grams: false when one of them occurs in no key (nothing can
// match), or on damage (`damaged` set). Common grams, which have no list, are left out.
bool listsOf(NgramIndex& index, const std::vector<uint32_t>& codes,
             std::vector<NgramDirectoryEntry>& lists, bool& damaged) {
    for (uint32_t code : codes) {
        std::optional<NgramDirectoryEntry> entry;
        if (!index.find(code, entry)) {
            damaged = true;
            return false;
        }
        if (!entry) return false;
        if (!(entry->flags & commonFlag)) lists.push_back(*entry);
    }
    return true;
}

uint64_t smallestCount(const std::vector<NgramDirectoryEntry>& lists) {
    uint64_t smallest = UINT64_MAX;
    for (const NgramDirectoryEntry& e : lists)
        smallest = std::min(smallest, e.count);
    return smallest;
}

} // namespace

NgramOutcome answerFromNgrams(NgramIndex& index, const Pattern& pattern, EntryRange range,
                              int indexFd, const std::atomic<bool>& cancelled,
                              const NgramSink& sink, const RecordSink& records) {
    if (range.size() <= 0) return NgramOutcome::notAnswered;
    const NgramPlan plan = planNgramQuery(pattern);
    std::vector<uint32_t> codes = plan.codes;
    for (const auto& ways : plan.expansions)
        for (const auto& way : ways)
            codes.insert(codes.end(), way.begin(), way.end());
    if (!index.readPagesOf(codes)) return NgramOutcome::damaged;
    bool damaged = false;
    std::vector<NgramDirectoryEntry> base;
    if (!listsOf(index, plan.codes, base, damaged)) {
        if (damaged) return NgramOutcome::damaged;
        sink({}, range.last); // no key holds one of its grams: nothing matches
        return NgramOutcome::answered;
    }
    // The plan with the fewest candidates: the grams alone, or their ways past a '#'.
    std::vector<std::vector<NgramDirectoryEntry>> ways;
    uint64_t candidates = UINT64_MAX;
    if (!base.empty()) {
        ways = {base};
        candidates = smallestCount(base);
    }
    for (const auto& expansion : plan.expansions) {
        std::vector<std::vector<NgramDirectoryEntry>> expanded;
        uint64_t total = 0;
        for (const auto& way : expansion) {
            std::vector<NgramDirectoryEntry> lists = base;
            if (!listsOf(index, way, lists, damaged)) {
                if (damaged) return NgramOutcome::damaged;
                continue; // no key goes this way
            }
            if (lists.empty()) {
                total = UINT64_MAX; // a way with no list to narrow it
                break;
            }
            total += smallestCount(lists);
            expanded.push_back(std::move(lists));
        }
        if (expanded.empty() && total == 0) {
            sink({}, range.last); // no way at all: nothing matches
            return NgramOutcome::answered;
        }
        if (total < candidates) {
            ways = std::move(expanded);
            candidates = total;
        }
    }
    if (!ways.empty()) {
        size_t lists = 0;
        double postingBytes = 0;
        for (auto& way : ways) {
            way = listsToRead(std::move(way));
            lists += way.size();
            for (const NgramDirectoryEntry& e : way)
                postingBytes += double(e.bytes);
        }
        // The lists are read while that alone costs less than the scan; the candidates they
        // give are matched while they cost the rest.
        const double left = scanBytes(index, range) - postingBytes * postingByteCost;
        const int64_t cap = std::max(alwaysDense, int64_t(std::max(0.0, left) / candidateCost));
        if (left > 0 || int64_t(candidates) <= alwaysDense) {
            // Every list the ways read, asked for at once.
            if (lists > 1)
                for (const auto& way : ways)
                    for (const NgramDirectoryEntry& e : way)
                        index.readAhead(e);
            const NgramOutcome outcome =
                fromLists(index, ways, pattern, range, indexFd, cap, cancelled, sink, records);
            if (outcome != NgramOutcome::notAnswered) return outcome;
        }
    }
    if (plan.characters >= 0)
        return fromLengths(index, plan, pattern, range, indexFd, cancelled, sink, records);
    return NgramOutcome::notAnswered;
}
