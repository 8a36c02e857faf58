// The threaded scan on random lists and patterns against a brute-force reading of the rule:
// on a list in key order the narrowed range is exactly the keys with the pattern's prefix and
// the matches are exactly the keys the rule accepts; on a list out of order the range stays
// inside the list and is matched in full. Every lookup agrees with the matches. Now and then
// the index is built from a word list left beside it, which the scan then reads instead. A
// sorted list also gets its n-gram index (built in chunks of a few grams), and the scan answered
// from it finds the same matches.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/pattern_reference.h"
#include "fuzz_support.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/line_index.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/scan/match_scan.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Bytes that make prefixes, equal keys, capitals, UTF-8 and broken sequences likely.
    static const char alphabet[] = {'a', 'b', 'B', ' ', '*', '#', char(0xC3), char(0xA9)};
    size_t i = 0;
    const uint8_t setup = data[i++];
    const size_t count = size_t(data[i++] % 60);
    MatchScan::Options options;
    options.workers = 1 + setup % 3;
    options.blockRecords = 1 + (setup >> 2) % 8;
    options.listBlockBytes = options.blockRecords * 23; // a few lines a block
    options.blocksAhead = 1 + (setup >> 5) % 2;
    options.limits.runsPerChunk = 1 + data[i] % 3;
    options.limits.rescanSpan = data[i++] >> 4;
    const bool sorted = (setup & 0x80) == 0;

    std::string text;
    while (i < size && data[i] != 0xFF && text.size() < 12)
        text += alphabet[data[i++] % 8];
    ++i;
    std::vector<std::string> words;
    std::string current;
    while (i < size && words.size() < count) {
        const uint8_t b = data[i++];
        if (b % 9 == 8 || current.size() == 40) {
            words.push_back(current);
            current.clear();
        } else {
            current += alphabet[b % 8];
        }
    }

    struct Line {
        std::string text, record, key;
    };
    std::vector<Line> lines;
    for (const std::string& w : words) {
        Entry e;
        const std::string text = "AHD" + std::string(11, '.') + w;
        formRecord(text, e.bytes);
        lines.push_back({text, std::string(e.bytes, recordLength), entryKey(e)});
    }
    if (sorted)
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return compareKeys(a.key, b.key) < 0;
        });
    const std::string listPath = scratchDir() + "/list", indexPath = listPath + ".ind";
    const std::string ngramPath = listPath + ".ngrams";
    std::remove(listPath.c_str());
    std::remove(ngramPath.c_str());
    const bool withList = (setup & 0x40) != 0 && !lines.empty();
    if (withList) {
        std::string list;
        for (const Line& l : lines)
            list += l.text + "\n";
        std::ofstream(listPath, std::ios::binary | std::ios::trunc) << list;
        check(buildLineIndex(listPath, indexPath).ok);
    } else {
        std::string index;
        for (const Line& l : lines)
            index += l.record;
        std::ofstream(indexPath, std::ios::binary | std::ios::trunc) << index;
    }

    const int64_t n = int64_t(lines.size());
    MatchScan scan(options);
    scan.start(indexPath, n, text);
    scan.wait();
    const ScanProgress p = scan.progress();
    check(p.done && p.narrowed && !p.failed);
    // The list is read for every pattern over the whole list, and only when it is there.
    const bool wholeList = p.range.size() == int64_t(lines.size()) && p.range.size() > 0;
    if (p.readList) check(withList && wholeList);
    check(p.range.size() == 0 || (p.range.first >= 1 && p.range.last <= n));
    check(p.scanned == p.range.size());

    const std::string folded = reference::lowerCased(text);
    const std::string prefix =
        folded.substr(0, std::min(folded.find_first_of("*#"), folded.size()));
    std::vector<EntryNumber> expected;
    int64_t withPrefix = 0;
    for (int64_t k = 1; k <= n; ++k) {
        const std::string& key = lines[size_t(k - 1)].key;
        if (sorted && key.starts_with(prefix)) {
            check(k >= p.range.first && k <= p.range.last);
            ++withPrefix;
        }
        const bool inRange = k >= p.range.first && k <= p.range.last;
        if ((sorted || inRange) && reference::matches(text, key)) expected.push_back(k);
    }
    if (sorted) check(withPrefix == p.range.size());

    std::vector<EntryNumber> found;
    scan.forEachRun([&](const EntryRun& r) {
        for (EntryNumber e = r.first; e <= r.last; ++e)
            found.push_back(e);
    });
    check(found == expected);
    check(scan.count() == int64_t(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k)
        check(scan.match(int64_t(k)) == expected[k]);
    check(!scan.match(int64_t(expected.size())));
    for (EntryNumber e = 0; e <= n + 1; ++e)
        check(scan.ordinalFrom(e) ==
              std::lower_bound(expected.begin(), expected.end(), e) - expected.begin());

    // The same through the n-gram index of the list (whose lines are the records' own).
    if (!sorted || n == 0) return 0;
    std::string list;
    for (const Line& l : lines)
        list += std::string(l.record.data(), recordLength - 2) + "\n";
    std::ofstream(listPath, std::ios::binary | std::ios::trunc) << list;
    check(buildLineIndex(listPath, indexPath).ok);
    NgramBuildOptions build;
    build.chunkGrams = 1 + (setup & 0x3F) * 3;
    build.commonLimit = setup & 0x40 ? 1 + int64_t(count % 7) : 0;
    check(buildNgramIndex(listPath, indexPath, ngramPath, {}, nullptr, build).ok);
    MatchScan fromIndex(options);
    fromIndex.start(indexPath, n, text);
    fromIndex.wait();
    const ScanProgress q = fromIndex.progress();
    check(q.done && !q.failed && q.ngramProblem.empty() && q.scanned == q.range.size());
    std::vector<EntryNumber> viaIndex;
    fromIndex.forEachRun([&](const EntryRun& r) {
        for (EntryNumber e = r.first; e <= r.last; ++e)
            viaIndex.push_back(e);
    });
    check(viaIndex == expected);
    check(fromIndex.count() == int64_t(expected.size()));
    return 0;
}
