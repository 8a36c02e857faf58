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
#include "wordlist/ngram/exact_grams.h"

using namespace ngram;

namespace {

// Small answers from records in memory always come from the index. Further lists are
// intersected only while at most this many times the smallest (decoding them costs more than
// matching the candidates they would remove), at most this many of them.
constexpr int64_t alwaysDense = 1024;
constexpr uint64_t widerFactor = 32;
constexpr size_t maxLists = 4;
// Candidates whose records lie this close together are read in one piece from memory; from the
// disk, as close as a seek would cost in bytes read on (joinedRecords).
constexpr int64_t joinRecords = 128;
// Candidates matched at once: few at first, so the first matches come at once, then more.
constexpr size_t firstBatch = 64;
constexpr size_t largestBatch = 4096;
constexpr size_t largestRunBatch = size_t(1) << 16; // runs of a length handed over at once
// Candidates whose records are asked for ahead once they come from the disk: the disk sorts
// that many reads at once.
constexpr size_t coldAhead = size_t(1) << 15;
constexpr int64_t largestPiece = int64_t(1) << 17; // records read in one piece at the most
// Records the disk's pace is measured on.
constexpr size_t seekProbes = 32;
constexpr size_t residencySamples = 256;

// Matches candidate entries against their records, in list order, and hands the matches over a
// batch at a time. Records already in memory are read at once, one read a group of close
// candidates. From the first one that is not, the system is asked for the records of the
// candidates ahead of the one read (up to coldAhead), in list order, so that the disk fetches
// them together and not one after another, and candidates within `coldJoin` records of each
// other are read in one piece.
class Verifier {
  public:
    Verifier(int fd, const Pattern& pattern, const NgramSink& sink, const RecordSink& records,
             int64_t coldJoin = joinRecords)
        : fd_(fd), pattern_(pattern), sink_(sink), records_(records),
          coldJoin_(std::max(joinRecords, coldJoin)) {}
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
            while (j < end && joins(next_, j))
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

    // Whether candidate j is read in one piece with those from candidate `from` on (j - 1
    // among them): close to the first in memory, close to the one before from the disk.
    bool joins(size_t from, size_t j, bool fromDisk = false) const {
        if (!fromDisk && !cold_) return candidates_[j] - candidates_[from] < joinRecords;
        return candidates_[j] - candidates_[j - 1] < coldJoin_ &&
               candidates_[j] - candidates_[from] < largestPiece;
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

    // Asks for the records of the candidates from the next one on, up to coldAhead of them,
    // that were not asked for yet.
    void askAhead() {
        const size_t until = std::min(candidates_.size(), next_ + coldAhead);
        size_t i = size_t(std::upper_bound(candidates_.begin() + int64_t(next_),
                                           candidates_.begin() + int64_t(until), askedThrough_) -
                          candidates_.begin());
        while (i < until) {
            size_t j = i + 1;
            while (j < until && joins(i, j, true))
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
    int64_t coldJoin_;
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

// What the choice between the index and the scan weighs, measured as it is needed: the scan's
// bytes and how much of them is in memory at once, the disk's pace only once some read of
// either way would go to the disk.
class Costs {
  public:
    Costs(const ScanReads& scan, int indexFd) : scan_(scan), indexFd_(indexFd) {
        scanInMemory_ = scan_.bytes > 0 ? probe().inMemory(scan_.fd, scan_.offset, scan_.bytes) : 1;
    }
    const ReadProbe& probe() const { return *scan_.probe; }

    double scanSeconds() {
        if (scanInMemory_ < 1) measureStream();
        return streamSeconds(double(scan_.bytes), scanInMemory_, pace_);
    }
    // Seconds to read and decode the lists, each a seek away from the others on the disk.
    double listSeconds(const std::vector<const NgramDirectoryEntry*>& lists, int fd) {
        double seconds = 0, bytes = 0, inMemory = 0, cold = 0;
        for (const NgramDirectoryEntry* e : lists) {
            const double share = probe().inMemory(fd, int64_t(e->offset), int64_t(e->bytes));
            bytes += double(e->bytes);
            inMemory += share * double(e->bytes);
            cold += 1 - share;
        }
        if (bytes <= 0) return 0;
        if (inMemory < bytes) measureStream(), measureSeek(fd, listOffsets(lists));
        seconds = streamSeconds(bytes, inMemory / bytes, pace_, true);
        return seconds + cold * pace_.seekSeconds;
    }
    // The share of the candidates' records (0-based entries, increasing) in memory, from a
    // sample of them; the disk's pace measured on those that are not.
    double candidatesInMemory(const std::vector<int64_t>& entries) {
        const std::vector<int64_t> sample = evenSample(entries, residencySamples);
        std::vector<int64_t> cold;
        for (int64_t e : sample)
            if (probe().inMemory(indexFd_, e * recordLength, recordLength) < 1)
                cold.push_back(e * recordLength);
        if (sample.empty()) return 1;
        if (!cold.empty()) measureStream(), measureSeek(indexFd_, evenSample(cold, seekProbes));
        return 1 - double(cold.size()) / double(sample.size());
    }
    const DiskPace& pace() const { return pace_; }
    // Records read on rather than sought past, once the disk has been measured.
    int64_t coldJoin() const { return pace_.seekSeconds > 0 ? joinedRecords(pace_) : joinRecords; }

  private:
    static std::vector<int64_t> listOffsets(const std::vector<const NgramDirectoryEntry*>& lists) {
        std::vector<int64_t> offsets;
        for (const NgramDirectoryEntry* e : lists)
            offsets.push_back(int64_t(e->offset));
        std::sort(offsets.begin(), offsets.end());
        return evenSample(offsets, seekProbes);
    }
    void measureStream() {
        if (streamMeasured_) return;
        streamMeasured_ = true;
        // Where the scan would read, half-way (its beginning may have been read just now).
        const double pace =
            probe().streamBytesPerSecond(scan_.fd, scan_.offset + scan_.bytes / 2 / 4096 * 4096);
        pace_.streamBytesPerSecond = pace > 0 ? pace : defaultStream;
    }
    void measureSeek(int fd, const std::vector<int64_t>& offsets) {
        if (seekMeasured_ || offsets.empty()) return;
        seekMeasured_ = true;
        pace_.seekSeconds = probe().seekSeconds(fd, offsets);
    }
    static constexpr double defaultStream = 200e6; // when a probe cannot tell
    ScanReads scan_;
    int indexFd_;
    double scanInMemory_ = 1;
    DiskPace pace_{0, defaultStream};
    bool streamMeasured_ = false, seekMeasured_ = false;
};

std::vector<const NgramDirectoryEntry*>
listsOfWays(const std::vector<std::vector<NgramDirectoryEntry>>& ways) {
    std::vector<const NgramDirectoryEntry*> lists;
    for (const auto& way : ways)
        for (const NgramDirectoryEntry& e : way)
            lists.push_back(&e);
    return lists;
}

// Candidates of one or more ways (a union of intersections), gathered and put in order; none
// when they come to more than `cap`. False when a list turned out damaged.
bool gather(NgramIndex& index, const std::vector<std::vector<NgramDirectoryEntry>>& ways,
            EntryRange range, int64_t cap, const std::atomic<bool>& cancelled,
            std::optional<std::vector<int64_t>>& gathered) {
    std::vector<int64_t> candidates;
    for (const auto& way : ways) {
        const bool read = intersect(index, way, range, cancelled, [&](int64_t ordinal) {
            candidates.push_back(ordinal);
            return int64_t(candidates.size()) <= cap;
        });
        if (!read) return false;
        if (int64_t(candidates.size()) > cap) {
            gathered.reset();
            return true;
        }
    }
    if (ways.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    gathered = std::move(candidates);
    return true;
}

// The candidates matched against their records, in order.
void verify(const std::vector<int64_t>& candidates, const Pattern& pattern, EntryRange range,
            int indexFd, int64_t coldJoin, const std::atomic<bool>& cancelled,
            const NgramSink& sink, const RecordSink& records) {
    Verifier verifier(indexFd, pattern, sink, records, coldJoin);
    for (int64_t c : candidates) {
        if (cancelled.load(std::memory_order_relaxed)) return;
        verifier.add(c + 1);
    }
    verifier.finish(range.last);
}

// Candidates of one or more ways, matched when that costs less than the scan where the files are.
NgramOutcome fromLists(NgramIndex& index, const std::vector<std::vector<NgramDirectoryEntry>>& ways,
                       const Pattern& pattern, EntryRange range, int indexFd, Costs& costs,
                       double scanSeconds, double listSeconds, const std::atomic<bool>& cancelled,
                       const NgramSink& sink, const RecordSink& records) {
    // Past this many, even from memory they would cost more than the scan.
    const double worth = candidatesWorth(scanSeconds - listSeconds);
    const int64_t cap = std::max(alwaysDense, int64_t(std::min(worth, double(int64_t(1) << 26))));
    std::optional<std::vector<int64_t>> candidates;
    if (!gather(index, ways, range, cap, cancelled, candidates)) return NgramOutcome::damaged;
    if (!candidates) return NgramOutcome::notAnswered;
    const double inMemory = costs.candidatesInMemory(*candidates);
    const bool small = int64_t(candidates->size()) <= alwaysDense && inMemory >= 1;
    if (!small && listSeconds + candidateSeconds(*candidates, inMemory, costs.pace()) > scanSeconds)
        return NgramOutcome::notAnswered;
    verify(*candidates, pattern, range, indexFd, costs.coldJoin(), cancelled, sink, records);
    return NgramOutcome::answered;
}

NgramOutcome fromLengths(NgramIndex& index, const NgramPlan& plan, const Pattern& pattern,
                         EntryRange range, int indexFd, Costs& costs,
                         const std::atomic<bool>& cancelled, const NgramSink& sink,
                         const RecordSink& records) {
    std::optional<NgramDirectoryEntry> entry;
    if (plan.characters <= maxKeyCharacters && !index.find(lengthCode(plan.characters), entry))
        return NgramOutcome::damaged;
    if (!entry) {
        sink({}, range.last); // no key is that long
        return NgramOutcome::answered;
    }
    if (!plan.lengthsOnly) {
        // The length's entries in the range, each a candidate, spread over it, against the scan.
        const double share = double(entry->count) / double(index.entryCount());
        const double candidates = share * double(range.size());
        const double inMemory = costs.probe().inMemory(indexFd, (range.first - 1) * recordLength,
                                                       range.size() * recordLength);
        const double scan = costs.scanSeconds();
        if (inMemory < 1) {
            std::vector<int64_t> spread;
            for (size_t i = 0; i < seekProbes; ++i)
                spread.push_back(range.first - 1 + range.size() * int64_t(i) / int64_t(seekProbes));
            costs.candidatesInMemory(spread);
        }
        const double seconds =
            costs.listSeconds({&*entry}, index.fd()) +
            spreadCandidateSeconds(candidates, double(range.size()), inMemory, costs.pace());
        if ((candidates > double(alwaysDense) || inMemory < 1) && seconds > scan)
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
    Verifier verifier(indexFd, pattern, sink, records, costs.coldJoin());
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

// The runs of a list's entries within the range, added to `runs`. False when it is damaged.
bool runsOf(NgramIndex& index, const NgramDirectoryEntry& entry, EntryRange range,
            std::vector<EntryRun>& runs, const std::atomic<bool>& cancelled) {
    PostingCursor cursor(index.fd(), entry, index.entryCount());
    cursor.seek(range.first - 1);
    const int64_t lastOrdinal = range.last - 1;
    while (!cursor.atEnd() && cursor.value() <= lastOrdinal) {
        if (cancelled.load(std::memory_order_relaxed)) return true;
        const EntryNumber first = cursor.value() + 1;
        const EntryNumber last = std::min(cursor.runLast(), lastOrdinal) + 1;
        runs.push_back({first, last});
        cursor.seek(last);
    }
    if (!cursor.finish()) return index.damaged("a posting list does not agree with its checksum");
    return true;
}

// A form answered by its lists (exact_grams.h): their runs and the matches of the ways that
// need their records, merged in list order and handed over a batch at a time. Not answered
// when an exact gram has no list (it is common), or when all of it costs more than the scan.
NgramOutcome fromExact(NgramIndex& index, const ExactGrams& grams, const Pattern& pattern,
                       EntryRange range, int indexFd, Costs& costs,
                       const std::atomic<bool>& cancelled, const NgramSink& sink) {
    std::vector<NgramDirectoryEntry> exact;
    for (uint32_t code : grams.exact) {
        std::optional<NgramDirectoryEntry> entry;
        if (!index.find(code, entry)) return NgramOutcome::damaged;
        if (!entry) continue; // no key holds it
        if (entry->flags & commonFlag) return NgramOutcome::notAnswered;
        exact.push_back(*entry);
    }
    std::vector<std::vector<NgramDirectoryEntry>> ways;
    for (const auto& way : grams.verified) {
        std::vector<NgramDirectoryEntry> lists;
        bool damaged = false;
        if (!listsOf(index, way, lists, damaged)) {
            if (damaged) return NgramOutcome::damaged;
            continue; // no key goes this way
        }
        if (lists.empty()) return NgramOutcome::notAnswered; // nothing to narrow it
        ways.push_back(listsToRead(std::move(lists)));
    }
    std::vector<const NgramDirectoryEntry*> lists = listsOfWays(ways);
    for (const NgramDirectoryEntry& e : exact)
        lists.push_back(&e);
    const double scanSeconds = costs.scanSeconds();
    const double listSeconds = costs.listSeconds(lists, index.fd());
    if (listSeconds > scanSeconds) return NgramOutcome::notAnswered;
    for (const NgramDirectoryEntry* e : lists)
        index.readAhead(*e);
    std::vector<EntryRun> runs;
    if (!ways.empty()) {
        std::optional<std::vector<int64_t>> candidates;
        const int64_t cap =
            int64_t(std::min(candidatesWorth(scanSeconds - listSeconds), double(int64_t(1) << 26)));
        if (!gather(index, ways, range, std::max(alwaysDense, cap), cancelled, candidates))
            return NgramOutcome::damaged;
        if (!candidates) return NgramOutcome::notAnswered;
        const double inMemory = costs.candidatesInMemory(*candidates);
        if (listSeconds + candidateSeconds(*candidates, inMemory, costs.pace()) > scanSeconds)
            return NgramOutcome::notAnswered;
        const NgramSink keep = [&](std::vector<EntryRun>&& found, EntryNumber) {
            runs.insert(runs.end(), found.begin(), found.end());
        };
        // Their records are not handed over: the other matches' are not read at all.
        verify(*candidates, pattern, range, indexFd, costs.coldJoin(), cancelled, keep, {});
    }
    for (const NgramDirectoryEntry& e : exact)
        if (!runsOf(index, e, range, runs, cancelled)) return NgramOutcome::damaged;
    if (cancelled.load(std::memory_order_relaxed)) return NgramOutcome::answered;
    // The lists are of different grams: no entry is in two of them, but runs may touch.
    std::sort(runs.begin(), runs.end(),
              [](const EntryRun& a, const EntryRun& b) { return a.first < b.first; });
    std::vector<EntryRun> batch;
    size_t size = firstBatch;
    for (const EntryRun& r : runs) {
        if (!batch.empty() && batch.back().last + 1 >= r.first) {
            batch.back().last = std::max(batch.back().last, r.last);
            continue;
        }
        if (batch.size() >= size) {
            const EntryNumber through = batch.back().last;
            sink(std::exchange(batch, {}), through);
            size = std::min(largestRunBatch, size * 4);
        }
        batch.push_back(r);
    }
    sink(std::move(batch), range.last);
    return NgramOutcome::answered;
}

} // namespace

NgramOutcome answerFromNgrams(NgramIndex& index, const Pattern& pattern, EntryRange range,
                              int indexFd, const std::atomic<bool>& cancelled,
                              const NgramSink& sink, const ScanReads& scan,
                              const RecordSink& records) {
    if (range.size() <= 0) return NgramOutcome::notAnswered;
    const SystemReadProbe systemProbe;
    ScanReads reads = scan;
    if (!reads.probe) reads.probe = &systemProbe;
    Costs costs(reads, indexFd);
    const NgramPlan plan = planNgramQuery(pattern);
    const std::optional<ExactGrams> exact = exactGrams(pattern);
    std::vector<uint32_t> codes = plan.codes;
    for (const auto& ways : plan.expansions)
        for (const auto& way : ways)
            codes.insert(codes.end(), way.begin(), way.end());
    if (exact) {
        codes.insert(codes.end(), exact->exact.begin(), exact->exact.end());
        for (const auto& way : exact->verified)
            codes.insert(codes.end(), way.begin(), way.end());
    }
    if (!index.readPagesOf(codes)) return NgramOutcome::damaged;
    if (exact) {
        const NgramOutcome outcome =
            fromExact(index, *exact, pattern, range, indexFd, costs, cancelled, sink);
        if (outcome != NgramOutcome::notAnswered) return outcome;
    }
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
        for (auto& way : ways)
            way = listsToRead(std::move(way));
        const std::vector<const NgramDirectoryEntry*> lists = listsOfWays(ways);
        // The lists are read while that alone costs less than the scan; the candidates they
        // give are matched while they cost the rest.
        const double scanSeconds = costs.scanSeconds();
        const double listSeconds = costs.listSeconds(lists, index.fd());
        if (listSeconds < scanSeconds || int64_t(candidates) <= alwaysDense) {
            // Every list the ways read, asked for at once.
            if (lists.size() > 1)
                for (const NgramDirectoryEntry* e : lists)
                    index.readAhead(*e);
            const NgramOutcome outcome =
                fromLists(index, ways, pattern, range, indexFd, costs, scanSeconds, listSeconds,
                          cancelled, sink, records);
            if (outcome != NgramOutcome::notAnswered) return outcome;
        }
    }
    if (plan.characters >= 0)
        return fromLengths(index, plan, pattern, range, indexFd, costs, cancelled, sink, records);
    return NgramOutcome::notAnswered;
}
