// grep --distinct and --by-corpus: the matches' records read back from the index as the scan
// publishes them, each word printed once with the number of corpora that hold it, or the
// matches counted by corpus.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "index_grep.h"

namespace index_tool {

namespace {

// The word field of a record as written, trailing spaces cut.
std::string_view wordOf(const char* record) {
    std::string_view word(record + wordStart, wordLength);
    const size_t last = word.find_last_not_of(' ');
    return last == std::string_view::npos ? word.substr(0, 0) : word.substr(0, last + 1);
}

// The matches grouped into words. Entries of one key lie together in the list, so a word is
// complete once an entry of another key comes; compared case-sensitively, the entries of one key
// may hold several words ("Polish", "polish"), each told apart by its first entry.
class DistinctWords {
  public:
    struct Word {
        std::string text;  // as written in its first entry
        EntryNumber first; // its first matching entry
        std::vector<uint32_t> corpora;
    };
    DistinctWords(bool caseSensitive, std::function<void(const Word&)> emit)
        : caseSensitive_(caseSensitive), emit_(std::move(emit)) {}

    void add(EntryNumber n, const char* record) {
        // The word field as the last entry had it is the same key, unfolded (most often so).
        if (std::memcmp(lastField_, record + wordStart, wordLength) != 0) {
            std::memcpy(lastField_, record + wordStart, wordLength);
            uint8_t folded[32];
            const std::string_view key(reinterpret_cast<const char*>(folded),
                                       size_t(foldRecordKey(record, folded).length));
            if (key != key_) {
                finish();
                key_ = key;
            }
        }
        const std::string_view text = wordOf(record);
        size_t w = 0;
        if (caseSensitive_)
            while (w < used_ && words_[w].text != text)
                ++w;
        if (w == used_) {
            // The words' buffers are kept from key to key.
            if (used_ == words_.size()) words_.emplace_back();
            Word& fresh = words_[used_++];
            fresh.text = text;
            fresh.first = n;
            fresh.corpora.clear();
        }
        std::vector<uint32_t>& corpora = words_[w].corpora;
        const uint32_t code = corpusCodeOf(record);
        if (std::find(corpora.begin(), corpora.end(), code) == corpora.end())
            corpora.push_back(code);
    }
    // Drops the words not yet handed over.
    void forget() { used_ = 0; }
    // Hands the words of the last key over.
    void finish() {
        for (size_t w = 0; w < used_; ++w)
            emit_(words_[w]);
        used_ = 0;
    }

  private:
    const bool caseSensitive_;
    std::function<void(const Word&)> emit_;
    std::string key_ = std::string(1, '\xff') + "none"; // no key is longer than 31 bytes
    char lastField_[wordLength] = {};                   // the word field of the last entry added
    std::vector<Word> words_;                           // the first used_ of them: the last key's
    size_t used_ = 0;
};

// "counter  corpora  word", the corpora right-aligned in two columns.
std::string wordRow(const DistinctWords::Word& w) {
    std::string corpora = std::to_string(w.corpora.size());
    if (corpora.size() < 2) corpora.insert(0, 2 - corpora.size(), ' ');
    return formatEntryNumber(w.first) + "  " + corpora + "  " + w.text;
}

// The figures, right-aligned: each corpus's count, code and name, then the total.
bool printByCorpus(const CorpusCounts& counts, int64_t total, Output& out) {
    const std::vector<CorpusCounts::Row> rows = counts.rows();
    const size_t width = groupedCount(total).size();
    const auto figure = [&](int64_t n) {
        const std::string f = groupedCount(n);
        return std::string(width - std::min(width, f.size()), ' ') + f;
    };
    for (const CorpusCounts::Row& r : rows)
        if (!out.line(figure(r.entries) + "  " + r.code + (r.name.empty() ? "" : "  " + r.name)))
            return false;
    return out.line(figure(total) + "  total");
}

} // namespace

int runGrepFigures(const GrepQuery& query, const std::string& indexPath,
                   const std::string& indexShown, int64_t entryCount, Output& out) {
    const bool rows = query.distinct && query.form != RowForm::countOnly && !query.byCorpus;
    const bool showProgress = showsProgress(!rows);
    CorpusCounts corpora;
    int64_t words = 0, counted = 0;
    DistinctWords distinct(query.match.caseSensitive, [&](const DistinctWords::Word& w) {
        ++words;
        if (rows) out.line(wordRow(w));
        if (query.byCorpus)
            for (uint32_t code : w.corpora) {
                const char bytes[3] = {char(code >> 16), char(code >> 8), char(code)};
                corpora.add(bytes);
            }
    });
    const MatchRecords::Visit visit = [&](EntryNumber n, const char* record) {
        ++counted;
        if (query.distinct)
            distinct.add(n, record);
        else
            corpora.add(record);
    };

    std::string why;
    const FileDescriptor fd = openRegularFile(indexPath, why);
    if (!fd.isOpen()) return failOn(indexShown, errno);
    const Pattern pattern(query.pattern, query.match);
    MatchRecords records(fd.get(), pattern);

    // The records of the matches the n-gram index answers come from its own reads: they are
    // counted (and their rows printed) on the scan's driver thread as it reads them. Every other
    // match's record is read back on this thread. The counts, the output and `records` belong
    // to whichever thread holds `visiting`.
    std::mutex visiting;
    bool tallied = false; // the driver thread has handed records over
    MatchScan::Options options;
    options.matchedRecord = [&](EntryNumber n, const char* record) {
        std::lock_guard lock(visiting);
        tallied = true;
        if (n <= records.through()) return; // read back here already
        visit(n, record);
        records.skipThrough(n);
    };
    MatchScan scan(options); // ended before what it hands records to
    scan.start(indexPath, entryCount, query.pattern, query.match);
    if (!rows) waitForScan(scan, showProgress);
    for (;;) {
        // Read first: once the scan is done, one more read sees all it published.
        const bool done = scan.done();
        const int64_t seen = scan.count();
        {
            std::lock_guard lock(visiting);
            if (!tallied && !records.readMore(scan, 0, visit)) return failOn(indexShown, errno);
            if (rows && !out.flush()) return 2; // told once, by `out`
        }
        if (done) break;
        // Rows the driver thread prints go out as its output fills; they are flushed at the end.
        const bool handedOver = [&] {
            std::lock_guard lock(visiting);
            return tallied;
        }();
        if (handedOver) {
            waitForScan(scan, showProgress);
            continue;
        }
        if (!scan.waitForMatches(seen, std::chrono::milliseconds(100)) && showProgress)
            drawProgress(scan.progress());
    }
    const ScanProgress result = scan.progress();
    if (!result.failed && counted != result.matches) {
        // The n-gram index turned out damaged half-way, and the list was scanned: the figures
        // are counted again from the records (rows go on after the last one printed).
        if (!rows) {
            corpora = CorpusCounts{};
            words = counted = 0;
            distinct.forget();
            records.restart();
        }
        if (!records.readMore(scan, 0, visit)) return failOn(indexShown, errno);
    }
    if (showProgress && rows) {
        drawProgress(result);
        std::fputc('\n', stderr);
    }
    if (result.failed) return failedScan(result, indexShown);
    distinct.finish();
    warnAboutNgrams(result, indexPath, indexShown);
    if (query.byCorpus)
        printByCorpus(corpora, query.distinct ? words : corpora.total(), out);
    else if (query.form == RowForm::countOnly)
        out.line(std::to_string(words));
    if (out.failed()) return 2;
    return result.matches > 0 ? 0 : 1;
}

} // namespace index_tool
