// The threaded scan: prefix narrowing and matching against a brute-force reading of random
// lists and patterns, lookups while chunks are dropped and matched again, an index out of
// order or shorter than its entry count, the word list read instead of the index, cancelling,
// and a missing index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "pattern_reference.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/records.h"
#include "wordlist/pattern/block_match.h"
#include "wordlist/scan/list_blocks.h"
#include "wordlist/scan/match_scan.h"
#include "wordlist_test_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Words over pieces that make prefixes, equal keys and every wildcard case likely.
std::string randomWord(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"a",    "b", "B", "ab", " ", "\xC3\xA9",
                                                    "\xC3", "*", "#", "z",  "[", "\\"};
    std::string word;
    // Now and then a word that fills the whole word field (cut to 31 bytes).
    const size_t length = rng() % 5 == 0 ? 31 : rng() % 9;
    while (word.size() < length)
        word += pieces[rng() % pieces.size()];
    return word.substr(0, 31);
}

std::string randomPattern(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "B",
                                                    "*",
                                                    "*",
                                                    "#",
                                                    "#",
                                                    "\xC3\xA9",
                                                    "\xC3",
                                                    "z",
                                                    " ",
                                                    "[",
                                                    "[ab]",
                                                    "[^bz]",
                                                    "[B-z]",
                                                    "[\xC3\xA9"
                                                    "a]",
                                                    "[\xC3\xA0-\xC3\xBF]",
                                                    "\\*",
                                                    "\\#",
                                                    "\\"};
    std::string text;
    const size_t length = rng() % 6;
    for (size_t i = 0; i < length; ++i)
        text += pieces[rng() % pieces.size()];
    return text;
}

// Writes the index of the words (in the order given) and returns their keys.
std::vector<std::string> writeIndex(const std::string& path,
                                    const std::vector<std::string>& words) {
    std::string index;
    std::vector<std::string> keys;
    for (const std::string& w : words) {
        Entry e;
        formRecord("AHD" + std::string(11, ' ') + w, e.bytes);
        index.append(e.bytes, recordLength);
        keys.push_back(entryKey(e));
    }
    writeFile(path, index);
    return keys;
}

std::vector<std::string> sortedWords(std::mt19937& rng, size_t n) {
    std::vector<std::string> words(n);
    for (std::string& w : words)
        w = randomWord(rng);
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        Entry ea, eb;
        formRecord("AHD" + std::string(11, ' ') + a, ea.bytes);
        formRecord("AHD" + std::string(11, ' ') + b, eb.bytes);
        return compareKeys(entryKey(ea), entryKey(eb)) < 0;
    });
    return words;
}

MatchScan::Options randomOptions(std::mt19937& rng) {
    MatchScan::Options o;
    o.workers = 1 + int(rng() % 3);
    o.blockRecords = 1 + int64_t(rng() % 9);
    o.listBlockBytes = o.blockRecords * 47 - int64_t(rng() % 2); // lines across block edges
    o.blocksAhead = 1 + int64_t(rng() % 3);
    o.limits.runsPerChunk = 1 + int64_t(rng() % 3);
    o.limits.rescanSpan = int64_t(rng() % 12);
    return o;
}

std::vector<EntryNumber> published(const MatchScan& scan) {
    std::vector<EntryNumber> all;
    scan.forEachRun([&](const EntryRun& r) {
        for (EntryNumber n = r.first; n <= r.last; ++n)
            all.push_back(n);
    });
    return all;
}

// Every lookup of a finished scan against the expected matches.
void checkLookups(const MatchScan& scan, const std::vector<EntryNumber>& expected,
                  int64_t entryCount) {
    ASSERT_EQ(published(scan), expected);
    ASSERT_EQ(scan.count(), int64_t(expected.size()));
    EXPECT_EQ(scan.firstMatch(),
              expected.empty() ? std::nullopt : std::optional<EntryNumber>(expected.front()));
    EXPECT_EQ(scan.lastMatch(),
              expected.empty() ? std::nullopt : std::optional<EntryNumber>(expected.back()));
    for (size_t k = 0; k <= expected.size(); ++k)
        ASSERT_EQ(scan.match(int64_t(k)),
                  k < expected.size() ? std::optional(expected[k]) : std::nullopt)
            << "ordinal " << k;
    for (EntryNumber n = 0; n <= entryCount + 1; ++n) {
        const auto before = std::lower_bound(expected.begin(), expected.end(), n);
        ASSERT_EQ(scan.ordinalFrom(n), before - expected.begin()) << "entry " << n;
    }
    const size_t from = expected.size() / 3;
    const std::vector<EntryNumber> page(expected.begin() + long(from),
                                        expected.begin() +
                                            long(std::min(expected.size(), from + 29)));
    EXPECT_EQ(scan.matches(int64_t(from), 29), page);
}

TEST(MatchScan, FindsWhatTheRuleFindsOnRandomSortedLists) {
    WordlistTestDir dir;
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        const std::vector<std::string> keys = writeIndex("list.ind", sortedWords(rng, rng() % 80));
        const std::string text = randomPattern(rng);
        SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + text + "'");
        MatchScan scan(randomOptions(rng));
        scan.start("list.ind", int64_t(keys.size()), text);
        scan.wait();

        const std::string prefix = reference::prefix(text);
        std::vector<EntryNumber> expected, withPrefix;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (reference::matches(text, keys[i])) expected.push_back(EntryNumber(i + 1));
            if (keys[i].starts_with(prefix)) withPrefix.push_back(EntryNumber(i + 1));
        }
        const ScanProgress p = scan.progress();
        ASSERT_TRUE(p.done && p.narrowed && !p.failed);
        // The narrowed range is exactly the keys with the prefix, and all of it is scanned.
        EXPECT_EQ(p.range.size(), int64_t(withPrefix.size()));
        if (!withPrefix.empty()) {
            EXPECT_EQ(p.range.first, withPrefix.front());
            EXPECT_EQ(p.range.last, withPrefix.back());
        }
        EXPECT_EQ(p.scanned, p.range.size());
        EXPECT_EQ(p.matches, int64_t(expected.size()));
        checkLookups(scan, expected, int64_t(keys.size()));
    }
}

TEST(MatchScan, FindsLiteralsAtEitherEndOfAFullWordField) {
    WordlistTestDir dir;
    // 31-byte words with the only "qz" at the field's first or last bytes, in either case.
    const std::string x29(29, 'x');
    const std::vector<std::string> words = {"QZ" + x29, "qz" + x29, "x", x29 + "Qz", x29 + "qz"};
    writeIndex("edges.ind", words);
    const struct {
        const char* pattern;
        std::vector<EntryNumber> matches;
    } cases[] = {
        {"qz*", {1, 2}},        {"*qz", {4, 5}},  {"*qz*", {1, 2, 4, 5}},
        {"*Q#*", {1, 2, 4, 5}}, {"*x#z", {4, 5}},
    };
    for (const int64_t blockRecords : {1, 2, 5578})
        for (const auto& c : cases) {
            MatchScan scan(
                {.workers = 2, .blockRecords = blockRecords, .blocksAhead = 8, .limits = {}});
            scan.start("edges.ind", int64_t(words.size()), c.pattern);
            scan.wait();
            EXPECT_EQ(published(scan), c.matches) << c.pattern << " blocks of " << blockRecords;
        }
}

TEST(MatchScan, StaysInRangeOnAnIndexOutOfOrderOrShorterThanItsCount) {
    WordlistTestDir dir;
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> words(rng() % 40);
        for (std::string& w : words)
            w = randomWord(rng);
        std::vector<std::string> keys = writeIndex("garbage.ind", words);
        // Entries past the end of the file read as zero bytes: 31 zero bytes of key.
        const int64_t entryCount =
            int64_t(keys.size()) + (round % 3 == 0 ? int64_t(rng() % 20) : 0);
        keys.resize(size_t(entryCount), std::string(31, '\0'));
        const std::string text = randomPattern(rng);
        SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + text + "'");
        MatchScan scan(randomOptions(rng));
        scan.start("garbage.ind", entryCount, text);
        scan.wait();

        // Whatever range the searches came to, it lies in the list and is matched in full.
        const ScanProgress p = scan.progress();
        ASSERT_TRUE(p.done && p.narrowed && !p.failed);
        ASSERT_GE(p.range.first, 1);
        ASSERT_LE(p.range.last, entryCount);
        std::vector<EntryNumber> expected;
        for (EntryNumber n = p.range.first; n <= p.range.last; ++n)
            if (reference::matches(text, keys[size_t(n - 1)])) expected.push_back(n);
        checkLookups(scan, expected, entryCount);
    }
}

// A list of lines that put the word field's edges, CR LF, short, empty and long lines, and a
// last line without LF under the needle, with block sizes down to one record.
std::string randomList(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"a",        "b", "B", "ab", " ",  "\r",
                                                    "\xC3\xA9", "*", "#", "x",  "xx", "xxxxxxx"};
    std::string list;
    for (size_t lines = 1 + rng() % 60; lines > 0; --lines) {
        std::string line;
        const size_t length = rng() % 4 == 0 ? rng() % 14 : 14 + rng() % 50;
        while (line.size() < length)
            line += pieces[rng() % pieces.size()];
        list += line + (rng() % 3 == 0 ? "\r\n" : "\n");
    }
    if (rng() % 3 == 0) list += std::string("AHD           ab") + (rng() % 2 ? "\r" : "");
    return list;
}

std::vector<std::string> indexKeys(const std::string& path) {
    const std::string bytes = readFile(path);
    std::vector<std::string> keys;
    for (size_t at = 0; at + size_t(recordLength) <= bytes.size(); at += size_t(recordLength)) {
        Entry e;
        bytes.copy(e.bytes, size_t(recordLength), at);
        keys.push_back(entryKey(e));
    }
    return keys;
}

TEST(MatchScan, ReadsTheWordListBesideTheIndexAsTheIndexWould) {
    WordlistTestDir dir;
    std::mt19937 rng(31);
    // Patterns that begin with a wildcard, with literal bytes and without: the list is read.
    // Those that ask only for their needle somewhere in the key (one, two or more bytes) are
    // matched in the lines themselves.
    const std::vector<std::string> patterns = {"*ab*",
                                               "*ab",
                                               "*b#a*",
                                               "#ab*",
                                               "*a*b*",
                                               "*x",
                                               "*\r*",
                                               "* a*",
                                               "*b ",
                                               "*\xC3\xA9#",
                                               "#####",
                                               "#*",
                                               "*#",
                                               "##",
                                               "#",
                                               "*##*#",
                                               "#*#",
                                               "*b*",
                                               "**B**",
                                               "*x*",
                                               "*xab*",
                                               "*Bxx*",
                                               "*xxxxxxxa*",
                                               "*[ab]x*",
                                               "*x[^a]",
                                               "[#*]*",
                                               "*\\**",
                                               "*\\#b*",
                                               "*a\\[*",
                                               "*[\xC3\xA9"
                                               "B]*"};
    int readList = 0;
    for (int round = 0; round < 300; ++round) {
        std::string list = randomList(rng);
        writeFile("list", list);
        ASSERT_TRUE(buildLineIndex("list", "list.ind").ok);
        const std::vector<std::string> keys = indexKeys("list.ind");
        // Now and then a list that is not the index's (more or fewer lines, same first line)
        // but looks no newer: the index's matches all the same.
        if (round % 5 == 0 && !list.empty()) {
            list = round % 10 == 0 ? list + list : list.substr(0, list.find('\n') + 1);
            writeFile("list", list);
            std::filesystem::last_write_time("list", std::filesystem::last_write_time("list.ind") -
                                                         std::chrono::hours(1));
        }
        const std::string text = patterns[rng() % patterns.size()];
        SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + text + "'");
        MatchScan scan(randomOptions(rng));
        scan.start("list.ind", int64_t(keys.size()), text);
        scan.wait();
        std::vector<EntryNumber> expected;
        for (size_t i = 0; i < keys.size(); ++i)
            if (reference::matches(text, keys[i])) expected.push_back(EntryNumber(i + 1));
        const ScanProgress p = scan.progress();
        ASSERT_TRUE(p.done && !p.failed);
        EXPECT_EQ(p.scanned, int64_t(keys.size()));
        readList += p.readList;
        checkLookups(scan, expected, int64_t(keys.size()));
    }
    // Most lists hold fewer bytes than their index.
    EXPECT_GT(readList, 150);
}

// The list read in blocks of any size, the first ones growing: each matching line, found again
// among its block's bytes, is the line the index build formed that entry's record from, and the
// lines counted block by block are the index's entries.
TEST(MatchScan, ListBlocksGiveEachMatchingLineItsRecord) {
    WordlistTestDir dir;
    std::mt19937 rng(47);
    const std::vector<std::string> patterns = {"*ab*", "*a*",        "#*",   "*b",   "*x*",
                                               "##",   "*\xC3\xA9#", "*\r*", "*B*b*"};
    for (int round = 0; round < 200; ++round) {
        const std::string list = randomList(rng);
        if (list.empty()) continue;
        writeFile("list", list);
        ASSERT_TRUE(buildLineIndex("list", "list.ind").ok);
        const std::string index = readFile("list.ind");
        const std::vector<std::string> keys = indexKeys("list.ind");
        const std::string text = patterns[rng() % patterns.size()];
        const ListBlocks blocks(int64_t(list.size()), 1 + int64_t(rng() % 300));
        SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + text + "'");
        const Pattern pattern(text);
        BlockMatcher matcher(pattern);
        FileDescriptor fd(::open("list", O_RDONLY));
        std::vector<char> buffer(blocks.bufferBytes());
        int64_t lines = 0;
        std::vector<EntryNumber> found;
        for (int64_t b = 0; b < blocks.count(); ++b) {
            const int64_t size = blocks.read(fd.get(), b, buffer.data());
            ASSERT_GT(size, 0);
            std::vector<EntryRun> runs;
            const int64_t inBlock = matcher.matchLines(
                buffer.data(), size_t(size), size_t(blocks.end(b) - blocks.start(b)), runs);
            std::vector<BlockMatcher::LineSpan> spans;
            matcher.linesOf(buffer.data(), size_t(size), runs, spans);
            std::vector<int64_t> ordinals;
            for (const EntryRun& run : runs)
                for (int64_t k = run.first; k <= run.last; ++k)
                    ordinals.push_back(k);
            ASSERT_EQ(spans.size(), ordinals.size());
            for (size_t i = 0; i < spans.size(); ++i) {
                EXPECT_EQ(spans[i].ordinal, ordinals[i]);
                const EntryNumber n = lines + 1 + spans[i].ordinal;
                ASSERT_LE(n, int64_t(keys.size()));
                char record[recordLength];
                formRecord(
                    std::string_view(buffer.data() + spans[i].start, size_t(spans[i].length)),
                    record);
                EXPECT_EQ(std::string(record, size_t(recordLength)),
                          index.substr(size_t(n - 1) * size_t(recordLength), size_t(recordLength)));
                found.push_back(n);
            }
            lines += inBlock;
        }
        EXPECT_EQ(lines, int64_t(keys.size()));
        std::vector<EntryNumber> expected;
        for (size_t i = 0; i < keys.size(); ++i)
            if (reference::matches(text, keys[i])) expected.push_back(EntryNumber(i + 1));
        EXPECT_EQ(found, expected);
    }
}

// Asked to, a scan that would read the whole list leaves it to its caller, open, and publishes
// nothing; one narrowed by a prefix scans the index as ever.
TEST(MatchScan, HandsTheListOverWhenAskedTo) {
    WordlistTestDir dir;
    std::string list;
    for (int n = 0; n < 500; ++n)
        list += "AHD           word" + std::to_string(1000 + n) + "\n";
    writeFile("list", list);
    ASSERT_TRUE(buildLineIndex("list", "list.ind").ok);
    MatchScan::Options options;
    options.handOverList = true;
    for (const char* text : {"*12*", "word12*"}) {
        SCOPED_TRACE(text);
        MatchScan scan(options);
        scan.start("list.ind", 500, text);
        scan.wait();
        const ScanProgress p = scan.progress();
        MatchScan::HandedList handed = scan.takeList();
        if (text[0] == '*') {
            EXPECT_TRUE(p.listHandedOver && !p.failed);
            EXPECT_EQ(p.matches, 0);
            ASSERT_TRUE(handed.fd.isOpen());
            struct stat st {};
            ASSERT_EQ(::stat("list", &st), 0);
            EXPECT_EQ(handed.identity.st_ino, st.st_ino);
            EXPECT_EQ(handed.identity.st_size, off_t(list.size()));
            EXPECT_FALSE(scan.takeList().fd.isOpen()); // taken once
        } else {
            EXPECT_FALSE(p.listHandedOver);
            EXPECT_EQ(p.matches, 100); // word1200 to word1299
            EXPECT_FALSE(handed.fd.isOpen());
        }
    }
}

TEST(MatchScan, PublishedMatchesCanBeVisitedWhileTheScanIsHeld) {
    WordlistTestDir dir;
    // Every third word ends in 'q'; the scan is held before its third block.
    std::vector<std::string> words;
    for (int n = 0; n < 60; ++n) {
        char word[8];
        std::snprintf(word, sizeof word, "w%d%c", 100 + n, n % 3 == 0 ? 'q' : 'z');
        words.push_back(word);
    }
    writeIndex("list.ind", words);
    std::mutex gate;
    MatchScan::Options options{.workers = 1, .blockRecords = 10, .blocksAhead = 1, .limits = {}};
    options.beforeBlock = [&](int64_t block) {
        if (block == 2) std::lock_guard pass(gate);
    };
    MatchScan scan(options);
    std::unique_lock held(gate); // let go before the scan is destroyed
    scan.start("list.ind", 60, "*q");
    // Blocks 0 and 1 (entries 1-20) publish their 7 matches, then the scan waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (scan.count() < 7 && std::chrono::steady_clock::now() < deadline)
        scan.waitForMatches(scan.count(), std::chrono::milliseconds(100));
    ASSERT_EQ(scan.count(), 7);
    EXPECT_FALSE(scan.done());
    std::vector<EntryRun> visited;
    scan.forEachRunAfter(4, [&](const EntryRun& r) { visited.push_back(r); });
    EXPECT_EQ(visited, (std::vector<EntryRun>{{7, 7}, {10, 10}, {13, 13}, {16, 16}, {19, 19}}));
    // Nothing new while held: the wait times out.
    EXPECT_FALSE(scan.waitForMatches(7, std::chrono::milliseconds(20)));
    held.unlock();
    scan.wait();
    visited.clear();
    scan.forEachRunAfter(19, [&](const EntryRun& r) { visited.push_back(r); });
    EXPECT_EQ(visited.size(), 13u);
    EXPECT_EQ(visited.front(), (EntryRun{22, 22}));
    EXPECT_EQ(visited.back(), (EntryRun{58, 58}));
    // A run is cut to begin after the entry given.
    scan.start("list.ind", 60, "w1##*");
    scan.wait();
    visited.clear();
    scan.forEachRunAfter(41, [&](const EntryRun& r) { visited.push_back(r); });
    EXPECT_EQ(visited, (std::vector<EntryRun>{{42, 60}}));
}

TEST(MatchScan, CancelStopsTheScanAndKeepsWhatWasPublished) {
    WordlistTestDir dir;
    writeIndex("list.ind", {"apple", "banana", "cherry"});
    // A trillion entries, nearly all past the end of the file: a scan that would not end.
    const int64_t entryCount = 1'000'000'000'000;
    MatchScan scan({.workers = 2, .blockRecords = 1, .blocksAhead = 8, .limits = {}});
    scan.start("list.ind", entryCount, "#*");
    while (scan.progress().scanned < 1000)
        scan.waitFor(std::chrono::milliseconds(10));
    scan.cancel();
    scan.wait();
    const ScanProgress p = scan.progress();
    EXPECT_TRUE(p.done);
    EXPECT_FALSE(p.failed);
    EXPECT_LT(p.scanned, entryCount);
    // Every key is non-empty: what was scanned all matched, as one run from entry 1.
    EXPECT_EQ(p.matches, p.scanned);
    EXPECT_EQ(scan.match(p.matches - 1), p.matches);

    // Destroying a running scan stops and joins it; starting again forgets the old matches.
    {
        MatchScan running;
        running.start("list.ind", entryCount, "*a*");
    }
    scan.start("list.ind", 3, "*an*");
    scan.wait();
    EXPECT_EQ(published(scan), std::vector<EntryNumber>{2});
}

TEST(MatchScan, AnswersWhileTheScanRunsWithWhatIsPublished) {
    // The browser's questions asked over and over while the workers publish: every answer
    // agrees with the final matches, and the count only grows.
    WordlistTestDir dir;
    std::mt19937 rng(5);
    const std::vector<std::string> keys = writeIndex("list.ind", sortedWords(rng, 20000));
    std::vector<EntryNumber> expected;
    for (size_t i = 0; i < keys.size(); ++i)
        if (reference::matches("*a#*", keys[i])) expected.push_back(EntryNumber(i + 1));
    MatchScan scan({.workers = 3,
                    .blockRecords = 7,
                    .blocksAhead = 4,
                    .limits = {.runsPerChunk = 3, .rescanSpan = 12}});
    scan.start("list.ind", int64_t(keys.size()), "*a#*");
    int64_t seen = 0;
    for (bool done = false; !done;) {
        // One snapshot: the count with the first and last match among them.
        const ScanProgress p = scan.progress();
        done = p.done;
        const int64_t count = p.matches;
        ASSERT_GE(count, seen);
        ASSERT_LE(count, int64_t(expected.size()));
        seen = count;
        if (count == 0) continue;
        ASSERT_EQ(p.first, expected.front());
        ASSERT_EQ(p.last, expected[size_t(count - 1)]);
        const int64_t k = int64_t(rng() % uint64_t(count));
        ASSERT_EQ(scan.match(k), expected[size_t(k)]);
        ASSERT_EQ(scan.ordinalFrom(expected[size_t(k)]), k);
        // The set may have grown since the snapshot: the page holds at least what it had.
        const int64_t from = std::max<int64_t>(0, count - 29);
        const std::vector<EntryNumber> page = scan.matches(from, 29);
        ASSERT_GE(page.size(), size_t(count - from));
        for (size_t i = 0; i < page.size(); ++i)
            ASSERT_EQ(page[i], expected[size_t(from) + i]);
    }
    EXPECT_EQ(seen, int64_t(expected.size()));
}

TEST(MatchScan, AMissingIndexFailsAtOnce) {
    WordlistTestDir dir;
    MatchScan scan;
    EXPECT_TRUE(scan.done()); // nothing started
    scan.start("no-such.ind", 100, "*a");
    scan.wait();
    const ScanProgress p = scan.progress();
    EXPECT_TRUE(p.failed);
    EXPECT_EQ(scan.count(), 0);
    EXPECT_FALSE(scan.match(0));
    EXPECT_EQ(scan.ordinalFrom(5), 0);
}

TEST(MatchScan, EveryKeyMatchesStarWithoutReadingTheIndex) {
    WordlistTestDir dir;
    writeFile("empty.ind", "");
    MatchScan scan;
    scan.start("empty.ind", 1'000'000'000, "**");
    scan.wait();
    EXPECT_EQ(scan.count(), 1'000'000'000);
    EXPECT_EQ(scan.match(123'456'788), 123'456'789);
    EXPECT_EQ(scan.progress().fraction(), 1.0);
    EXPECT_LT(scan.matchSetBytes(), size_t(4096));
}

} // namespace
