// The n-gram index: the scan answered from it gives what the scan of the records gives, on
// random lists (merged from many chunks, with common grams left without lists) and random
// patterns (endings and beginnings among them), UTF-8 and stray bytes inside the grams and at
// the ends of keys, '#' alone through the lengths' lists; a damaged file, a file of another list
// or of an older version and a file of another kind are refused with the reason, and the scan
// is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "pattern_reference.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/records.h"
#include "wordlist/ngram/anagram_format.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/read_cost.h"
#include "wordlist/scan/match_scan.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

// Pieces that make shared grams, runs of equal keys, capitals, UTF-8 (é, and the three-byte
// €), a lead byte without its continuation and a continuation byte alone likely.
std::string randomWord(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "a", "b", "B", "ab", "qz", "c", "\xC3\xA9", "\xE2\x82\xAC", "\xC3", "\xA9", "z", " "};
    std::string word;
    const size_t length = rng() % 7 == 0 ? 31 : rng() % 10;
    while (word.size() < length)
        word += pieces[rng() % pieces.size()];
    return word.substr(0, 31);
}

std::vector<std::string> randomWords(std::mt19937& rng, size_t count) {
    std::vector<std::string> words(count);
    for (std::string& w : words)
        w = randomWord(rng);
    return words;
}

// Any mix of the pieces, or an ending ('*' then pieces, a '#' among them likely) or a beginning
// (pieces then '*').
std::string randomPattern(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "B",
                                                    "ab",
                                                    "qz",
                                                    "*",
                                                    "*",
                                                    "#",
                                                    "#",
                                                    "\xC3\xA9",
                                                    "\xE2\x82\xAC",
                                                    "\xC3",
                                                    "\xA9",
                                                    "z",
                                                    "c",
                                                    "[ab]",
                                                    "[qZ]",
                                                    "[^a]",
                                                    "[a-c]",
                                                    "[\xC3\xA9\xE2\x82\xAC]",
                                                    "\\*"};
    const auto some = [&](size_t most, bool wildcards) {
        std::string text;
        const size_t length = 1 + rng() % most;
        for (size_t i = 0; i < length; ++i) {
            const std::string& piece = pieces[rng() % pieces.size()];
            if (wildcards || piece != "*") text += piece;
        }
        return text;
    };
    std::string text;
    switch (rng() % 3) {
    case 0:
        text = some(6, true);
        break;
    case 1:
        text.push_back('*');
        text.append(some(4, false)).append(pieces[rng() % 5]); // ends in a literal byte
        break;
    default:
        text = some(3, false);
        text.push_back('*');
    }
    return text;
}

std::string keyOf(const std::string& word) {
    Entry e;
    formRecord("AHD" + std::string(11, ' ') + word, e.bytes);
    return entryKey(e);
}

// Writes the list of the words (sorted by key), its line index and, unless told, its n-gram
// index; returns the keys in list order.
std::vector<std::string> writeList(const std::string& name, std::vector<std::string> words,
                                   const NgramBuildOptions& options = {}, bool ngrams = true) {
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return compareKeys(keyOf(a), keyOf(b)) < 0;
    });
    std::string list;
    std::vector<std::string> keys;
    for (const std::string& w : words) {
        list += "AHD" + std::string(11, ' ') + w + "\n";
        keys.push_back(keyOf(w));
    }
    writeFile(name, list);
    const IndexBuildResult index = buildLineIndex(name, name + ".ind");
    EXPECT_TRUE(index.ok) << index.error;
    if (ngrams) {
        const NgramBuildResult built =
            buildNgramIndex(name, name + ".ind", name + ".ngrams", {}, nullptr, options);
        EXPECT_TRUE(built.ok) << built.error;
    }
    return keys;
}

struct Answer {
    std::vector<EntryNumber> matches;
    ScanProgress progress;
};

Answer scan(const std::string& index, int64_t entries, const std::string& pattern,
            bool useNgrams = true, const ReadProbe* probe = nullptr) {
    MatchScan::Options options;
    options.useNgrams = useNgrams;
    options.readProbe = probe;
    options.limits.runsPerChunk = 2; // chunks dropped and matched again, too
    options.limits.rescanSpan = 8;
    MatchScan s(options);
    s.start(index, entries, pattern);
    s.wait();
    Answer a;
    s.forEachRun([&](const EntryRun& r) {
        for (EntryNumber n = r.first; n <= r.last; ++n)
            a.matches.push_back(n);
    });
    a.progress = s.progress();
    EXPECT_EQ(s.count(), int64_t(a.matches.size()));
    return a;
}

// The entries of the words of a rack of letters, as the scan (or, when told, the index) finds them.
Answer anagrams(const std::string& index, int64_t entries, const std::string& rack,
                bool useNgrams = true) {
    MatchScan::Options options;
    options.useNgrams = useNgrams;
    MatchScan s(options);
    s.startAnagrams(index, entries, anagram::parseRack(rack, false));
    s.wait();
    Answer a;
    s.forEachRun([&](const EntryRun& r) {
        for (EntryNumber n = r.first; n <= r.last; ++n)
            a.matches.push_back(n);
    });
    a.progress = s.progress();
    return a;
}

std::vector<EntryNumber> expected(const std::vector<std::string>& keys, const std::string& text) {
    std::vector<EntryNumber> out;
    for (size_t i = 0; i < keys.size(); ++i)
        if (reference::matches(text, keys[i])) out.push_back(EntryNumber(i + 1));
    return out;
}

// Whether the index can answer the pattern: a literal run of two bytes (a class of few
// characters beside a literal one makes one with each of them), a literal ending, or a fixed
// length.
bool answerable(const std::string& text) {
    const std::vector<reference::Token> t = reference::tokens(text, true);
    const auto literal = [](const reference::Token& x) {
        return x.kind == reference::Token::character;
    };
    const auto few = [](const reference::Token& x) {
        return x.kind == reference::Token::set && !x.negated;
    };
    if (std::none_of(t.begin(), t.end(),
                     [](const reference::Token& x) { return x.kind == reference::Token::star; }))
        return true;
    if (t.empty() || literal(t.back()) || few(t.back())) return true;
    for (size_t i = 0; i < t.size(); ++i) {
        if (literal(t[i]) && t[i].text.size() >= 2) return true;
        if (few(t[i]) && t[i].ranges.front().first >= 0x80) return true; // a character of bytes
        if (i > 0 && (literal(t[i]) || few(t[i])) && (literal(t[i - 1]) || few(t[i - 1])))
            return true;
    }
    return false;
}

TEST(NgramIndex, AnswersWhatTheScanAnswersOnRandomListsAndPatterns) {
    WordlistTestDir dir;
    std::mt19937 rng(1807);
    int fromIndex = 0;
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> words = randomWords(rng, 1 + rng() % 300);
        // Tiny chunks (by count or by memory) make the merge join many chunk lists, and so do
        // parts read at once; a low limit leaves common grams without lists.
        NgramBuildOptions options;
        options.chunkGrams = rng() % 3 ? int64_t(1 + rng() % 400) : 0;
        options.parts = int(1 + rng() % 3);
        options.listMemory = rng() % 2 ? 4096 : 0;
        options.partGrams = rng() % 3 ? 0 : 64;
        options.commonLimit = rng() % 2 ? int64_t(1 + rng() % 60) : 0;
        const std::vector<std::string> keys = writeList("list", words, options);
        for (int p = 0; p < 8; ++p) {
            const std::string text = randomPattern(rng);
            SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + text + "'");
            const Answer withIndex = scan("list.ind", int64_t(keys.size()), text);
            const Answer without = scan("list.ind", int64_t(keys.size()), text, false);
            ASSERT_TRUE(withIndex.progress.done && !withIndex.progress.failed);
            ASSERT_EQ(withIndex.progress.ngramProblem, "");
            ASSERT_EQ(withIndex.matches, expected(keys, text));
            ASSERT_EQ(without.matches, withIndex.matches);
            EXPECT_FALSE(without.progress.fromNgrams);
            if (withIndex.progress.fromNgrams) {
                ++fromIndex;
                EXPECT_TRUE(answerable(text));
                EXPECT_EQ(withIndex.progress.scanned, withIndex.progress.range.size());
            }
        }
    }
    EXPECT_GT(fromIndex, 100); // most answerable patterns took the index
}

// The literal runs around a class narrow, and a class of few characters through each of them;
// a wide or negated class between lone characters leaves the scan.
TEST(NgramIndex, NarrowsByTheRunsAroundAClassAndEachOfItsFewCharacters) {
    WordlistTestDir dir;
    const std::vector<std::string> words = {"qx",   "QZ",   "aqzb", "qa",          "cat",  "cot",
                                            "cut1", "Coat", "b*d",  "ca\xC3\xA9t", "cbt",  "zz",
                                            "abc",  "abz",  "xabq", "a[b",         "ab]c", "q"};
    const std::vector<std::string> keys = writeList("list", words);
    const struct {
        const char* pattern;
        bool fromIndex;
    } cases[] = {
        {"*q[xz]*", true},   {"*q[xz]", true},   {"*[qa][zb]*", true},     {"c[aeiou]t*", true},
        {"*b[cz]", true},    {"c[^b]#", true},   {"*b\\*d*", true},        {"*a\\[*", true},
        {"*[a-z]b*", false}, {"*[^q]x*", false}, {"*[Ca]\xC3\xA9*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Answer a = scan("list.ind", int64_t(keys.size()), c.pattern);
        EXPECT_EQ(a.matches, expected(keys, c.pattern));
        EXPECT_EQ(a.progress.fromNgrams, c.fromIndex);
    }
}

TEST(NgramIndex, MatchesUtf8AndStrayBytesInsideGrams) {
    WordlistTestDir dir;
    const std::vector<std::string> words = {
        "caf\xC3\xA9",     "cafe",       "caf\xC3",      "\xC3\xA9t\xC3\xA9", "t\xA9t",
        "\xE2\x82\xACuro", "x\xE2\x82y", "\xA9\xA9\xA9", "CAF\xC3\xA9s",      "b\xC3\xA9\xC3"};
    const std::vector<std::string> keys = writeList("list", words);
    const char* patterns[] = {"*\xC3\xA9*",    "*f\xC3*",          "*\xA9t*",
                              "#\xC3\xA9#",    "*\xE2\x82\xAC*",   "*\xE2\x82*",
                              "*\x82y",        "*\xA9\xA9*",       "caf#",
                              "####",          "*af\xC3\xA9*",     "###",
                              "*\xC3\xA9\xC3", "\xC3\xA9t\xC3\xA9"};
    for (const char* text : patterns) {
        SCOPED_TRACE(std::string("pattern '") + text + "'");
        const Answer a = scan("list.ind", int64_t(keys.size()), text);
        // A word without wildcards is the range of its prefix: no gram is read for it.
        EXPECT_EQ(a.progress.fromNgrams,
                  std::string_view(text).find_first_of("*#") != std::string_view::npos);
        EXPECT_EQ(a.matches, expected(keys, text));
    }
}

// Endings: keys shorter than the ending, UTF-8 characters and stray bytes at the end, a '#'
// just before the last bytes (a character of one byte or of more), and a beginning with one.
TEST(NgramIndex, AnswersEndingsFromTheirGrams) {
    WordlistTestDir dir;
    const std::vector<std::string> words = {"",
                                            "b",
                                            "ab",
                                            "cab",
                                            "Xcab",
                                            "cabs",
                                            "a\xC3\xA9"
                                            "b",
                                            "\xC3\xA9",
                                            "caf\xC3\xA9",
                                            "CAF\xC3\xA9",
                                            "\xA9",
                                            "x\xC3",
                                            "\xE2\x82\xAC",
                                            "5\xE2\x82\xAC",
                                            "ab\xE2\x82\xAC",
                                            "axb",
                                            "a\xE2\x82\xAC"
                                            "b",
                                            "ique",
                                            "unique",
                                            "uniquely"};
    const std::vector<std::string> keys = writeList("list", words);
    const char* patterns[] = {"*cab",       "*ab",   "*b",     "*\xC3\xA9",
                              "*f\xC3\xA9", "*\xA9", "*\xC3",  "*\xE2\x82\xAC",
                              "*\x82\xAC",  "*#b",   "*a#b",   "*#\xC3\xA9",
                              "#b",         "*ique", "*nique", "u*que",
                              "*xcab",      "ca*",   "c*b",    "*a#\xE2\x82\xAC"};
    for (const char* text : patterns) {
        SCOPED_TRACE(std::string("pattern '") + text + "'");
        const Answer a = scan("list.ind", int64_t(keys.size()), text);
        // A beginning alone is the prefix's range: every key there holds its grams.
        EXPECT_EQ(a.progress.fromNgrams, std::string_view(text) != "ca*");
        EXPECT_EQ(a.matches, expected(keys, text));
    }
}

TEST(NgramIndex, AnswersHashesAloneFromTheLengthLists) {
    WordlistTestDir dir;
    // Lengths in characters differ from lengths in bytes; the longest key has 31.
    std::vector<std::string> words = {
        "",      "a",   "\xC3\xA9",     "ab",    "\xC3\xA9\xC3\xA9",
        "a\xC3", "abc", "\xE2\x82\xAC", "abcde", "\xC3\xA9\xC3\xA9\xC3"};
    words.push_back(std::string(31, 'w'));
    words.push_back(std::string(30, 'v') + "\xC3\xA9"); // cut to 31 bytes: a lead byte alone
    const std::vector<std::string> keys = writeList("list", words);
    for (int n = 1; n <= 33; ++n) {
        const std::string text(size_t(n), '#');
        SCOPED_TRACE("pattern '" + text + "'");
        const Answer a = scan("list.ind", int64_t(keys.size()), text);
        EXPECT_TRUE(a.progress.fromNgrams);
        EXPECT_EQ(a.matches, expected(keys, text));
    }
}

// Where the files are, as a test decides: a share of every file in memory, a disk's pace.
struct FixedProbe final : ReadProbe {
    double share = 1, seek = 0, stream = 1e9;
    double inMemory(int, int64_t, int64_t) const override { return share; }
    double seekSeconds(int, const std::vector<int64_t>&) const override { return seek; }
    double streamBytesPerSecond(int, int64_t) const override { return stream; }
};

// Patterns with hundreds of candidates, matched in several batches, over a list whose line index
// the system was told to drop from memory first (the records are then asked for ahead of their
// reads: the probe says they are cheap to read) and then once more with it in memory.
TEST(NgramIndex, AnswersAlikeInManyBatchesWithTheRecordsOnDiskOrInMemory) {
    WordlistTestDir dir;
    std::mt19937 rng(2024);
    const std::vector<std::string> words = randomWords(rng, 20000);
    const std::vector<std::string> keys = writeList("list", words);
    const auto dropFromMemory = [] {
        const int fd = ::open("list.ind", O_RDONLY);
        ASSERT_GE(fd, 0);
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    };
    // Candidates from one list, from a '#' joining many, and from a length's list.
    const char* patterns[] = {"*qzqz*", "*qzz*", "*b#qzqz*", "########"};
    for (const char* text : patterns) {
        SCOPED_TRACE(std::string("pattern '") + text + "'");
        const std::vector<EntryNumber> want = expected(keys, text);
        ASSERT_GT(want.size(), 64u) << "one batch only";
        FixedProbe cheapDisk;
        cheapDisk.share = 0;
        cheapDisk.seek = 1e-9;
        for (const bool onDisk : {true, false}) {
            if (onDisk) dropFromMemory();
            const Answer a =
                scan("list.ind", int64_t(keys.size()), text, true, onDisk ? &cheapDisk : nullptr);
            EXPECT_TRUE(a.progress.fromNgrams);
            EXPECT_EQ(a.matches, want);
        }
    }
}

// The index or the scan, by what their reads cost where the files are: in memory the index
// answers; on a slow disk whose seeks cost more than reading the whole list, the scan answers
// what needs many records or lists, the index still what one list answers alone; the answers
// are the same either way.
TEST(NgramIndex, ChoosesTheIndexOrTheScanByWhereTheFilesAre) {
    WordlistTestDir dir;
    std::mt19937 rng(2024);
    const std::vector<std::string> keys = writeList("list", randomWords(rng, 20000));
    FixedProbe memory, disk, quickSeeks;
    disk.share = quickSeeks.share = 0;
    disk.seek = 0.01;
    disk.stream = quickSeeks.stream = 1e6;
    quickSeeks.seek = 1e-6;
    const struct {
        const char* pattern;
        const ReadProbe* probe;
        bool fromIndex;
    } cases[] = {
        {"*qzqz*", &memory, true},  {"*qzqz*", &disk, false}, {"*qzqz*", &quickSeeks, true},
        {"*b#qzqz*", &disk, false}, {"*bqz*", &disk, true},   {"*qz", &disk, true},
        {"b*qz", &disk, true},      {"*a#b", &memory, true},  {"*a#b", &disk, false},
        {"########", &disk, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string("pattern '") + c.pattern + "', " +
            (c.probe == &memory ? "in memory" : (c.probe == &disk ? "slow disk" : "quick seeks")));
        const std::vector<EntryNumber> want = expected(keys, c.pattern);
        ASSERT_GT(want.size(), 64u);
        const Answer a = scan("list.ind", int64_t(keys.size()), c.pattern, true, c.probe);
        EXPECT_EQ(a.progress.fromNgrams, c.fromIndex);
        EXPECT_EQ(a.matches, want);
    }
}

// The forms whose lists answer them alone ("*ing", "*a#e", "*qx*"), and the same texts where
// the lists do not say it all: compared case-sensitively, kept to a corpus, a wildcard escaped.
// The index answers as the scan does.
TEST(NgramIndex, AnswersFromListsAloneOnlyWhereTheyTellTheWholeAnswer) {
    WordlistTestDir dir;
    const std::vector<std::string> keys = writeList(
        "list", {"king", "KING", "sing", "ing", "a#e", "abe", "x#e", "aBe", "a\\e", "qx", "aQXe"});
    const auto answer = [&](const std::string& text, const MatchOptions& match, bool useNgrams) {
        MatchScan::Options options;
        options.useNgrams = useNgrams;
        MatchScan s(options);
        s.start("list.ind", int64_t(keys.size()), text, match);
        s.wait();
        std::vector<EntryNumber> found;
        s.forEachRun([&](const EntryRun& r) {
            for (EntryNumber n = r.first; n <= r.last; ++n)
                found.push_back(n);
        });
        return found;
    };
    MatchOptions plain, caseSensitive, otherCorpus;
    caseSensitive.caseSensitive = true;
    otherCorpus.corpora = {corpusCodeOf("BNC")};
    for (const std::string text : {"*ing", "k*ing", "*a#e", "*qx*", "*\\#e", "*a\\#e", "*\\e"})
        for (const MatchOptions* match : {&plain, &caseSensitive, &otherCorpus}) {
            SCOPED_TRACE("pattern '" + text + "'" +
                         (match == &plain ? "" : (match == &caseSensitive ? ", case" : ", BNC")));
            const std::vector<EntryNumber> scanned = answer(text, *match, false);
            EXPECT_EQ(answer(text, *match, true), scanned);
            if (match == &plain) {
                EXPECT_FALSE(scanned.empty());
            }
        }
}

// Each gram's entries (0-based) as the file holds them; a common gram's count, negated.
std::map<uint32_t, std::vector<int64_t>> storedLists(const std::string& path) {
    const std::string file = readFile(path);
    ngram::NgramHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    std::map<uint32_t, std::vector<int64_t>> lists;
    for (uint64_t i = 0; i < h.gramCount; ++i) {
        ngram::NgramDirectoryEntry e;
        std::memcpy(&e, file.data() + h.directoryOffset + i * sizeof e, sizeof e);
        std::vector<int64_t>& list = lists[e.code];
        if (e.flags & ngram::commonFlag) {
            list.push_back(-int64_t(e.count));
            continue;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + e.offset);
        const uint8_t* end = p + e.bytes;
        int64_t previous = -1;
        while (p < end) {
            ngram::PostingToken t;
            p = ngram::getToken(p, end, previous, t);
            if (!p) {
                ADD_FAILURE() << "a damaged list of gram " << e.code;
                return {};
            }
            for (int64_t v = t.first; v <= t.first + t.extra; ++v)
                list.push_back(v);
            previous = t.first + t.extra;
        }
        EXPECT_EQ(uint64_t(list.size()), e.count);
    }
    return lists;
}

// The same from the keys themselves.
std::map<uint32_t, std::vector<int64_t>> keyLists(const std::vector<std::string>& keys,
                                                  int64_t commonLimit) {
    std::map<uint32_t, std::vector<int64_t>> lists, lengths;
    for (size_t e = 0; e < keys.size(); ++e) {
        lengths[ngram::lengthCode(int(reference::characters(keys[e]).size()))].push_back(
            int64_t(e));
        const auto* k = reinterpret_cast<const uint8_t*>(keys[e].data());
        const size_t n = keys[e].size();
        for (size_t last = 1; last <= std::min<size_t>(n, 3); ++last) {
            std::vector<int64_t>& endings = lists[ngram::endingCode(k + n - last, int(last))];
            if (endings.empty() || endings.back() != int64_t(e)) endings.push_back(int64_t(e));
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            std::vector<int64_t>& pairs = lists[ngram::bigramCode(k[i], k[i + 1])];
            if (pairs.empty() || pairs.back() != int64_t(e)) pairs.push_back(int64_t(e));
            if (i + 2 >= n) continue;
            std::vector<int64_t>& triples = lists[ngram::trigramCode(k[i], k[i + 1], k[i + 2])];
            if (triples.empty() || triples.back() != int64_t(e)) triples.push_back(int64_t(e));
        }
    }
    for (auto& [code, list] : lists)
        if (int64_t(list.size()) > commonLimit) list = {-int64_t(list.size())};
    lists.merge(lengths); // a length's list is kept however long
    return lists;
}

// Runs of equal keys (in any case) long enough to cross chunks, a gram's run going on through
// different keys, different keys of the same grams one after the other, a gram twice in a key,
// a key length in more entries than the common limit: every chunk size (by count or by memory)
// gives the same file, which holds each gram's entries and each key length's; read in parts at
// once, the file holds the same entries.
TEST(NgramIndex, FileHoldsEachGramsEntriesWhateverTheChunkSize) {
    WordlistTestDir dir;
    std::vector<std::string> words;
    for (int i = 0; i < 70; ++i)
        words.push_back(i % 3 == 0 ? "Abab" : i % 3 == 1 ? "abab" : "ABAB");
    for (const char* w : {"ababa",
                          "ababab",
                          "ababc",
                          "abc",
                          "abcabc",
                          "b",
                          "",
                          "bab",
                          "baba",
                          "bb",
                          "bbb",
                          "bbbb",
                          "bbbbb",
                          "bc",
                          "bcd",
                          "BCD",
                          "bcda",
                          "c\xC3\xA9",
                          "C\xC3\xA9",
                          "c\xC3\xA9"
                          "c\xC3\xA9",
                          "x"})
        for (int copies = 0; copies < 1 + int(std::strlen(w)) % 3; ++copies)
            words.push_back(w);
    for (int i = 0; i < 40; ++i)
        words.push_back("zz");
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i)
        words.push_back(randomWord(rng));
    NgramBuildOptions oneChunk;
    oneChunk.chunkGrams = int64_t(1) << 20;
    oneChunk.commonLimit = 100;
    const std::vector<std::string> keys = writeList("list", words, oneChunk);
    const std::string whole = readFile("list.ngrams");
    const auto lists = storedLists("list.ngrams");
    EXPECT_EQ(lists, keyLists(keys, oneChunk.commonLimit));
    struct Setting {
        int64_t chunk;
        int parts;
        int64_t listMemory;
        int64_t partGrams = 0;
    };
    for (const Setting& s :
         {Setting{16, 1, 0}, Setting{17, 1, 0}, Setting{23, 1, 0}, Setting{64, 1, 0},
          Setting{150, 1, 0}, Setting{0, 1, 4096}, Setting{0, 2, 0}, Setting{23, 2, 0},
          Setting{0, 3, 4096}, Setting{0, 1, 0, 64}, Setting{23, 2, 4096, 64}}) {
        SCOPED_TRACE("chunks of " + std::to_string(s.chunk) + ", " + std::to_string(s.parts) +
                     " parts, " + std::to_string(s.listMemory) + " bytes of lists, " +
                     std::to_string(s.partGrams) + " grams a part");
        NgramBuildOptions options = oneChunk;
        options.chunkGrams = s.chunk;
        options.parts = s.parts;
        options.listMemory = s.listMemory;
        options.partGrams = s.partGrams;
        const NgramBuildResult built =
            buildNgramIndex("list", "list.ind", "other.ngrams", {}, nullptr, options);
        ASSERT_TRUE(built.ok) << built.error;
        EXPECT_EQ(storedLists("other.ngrams"), lists);
        if (s.parts == 1 && s.partGrams == 0) {
            EXPECT_TRUE(readFile("other.ngrams") == whole);
        }
        fs::remove("other.ngrams");
    }
}

// Cancelled after the first block, while chunks are being sorted: the build ends with no file
// of its own left.
TEST(NgramIndex, CancelledBuildLeavesNothing) {
    WordlistTestDir dir;
    std::mt19937 rng(3);
    const std::vector<std::string> words = randomWords(rng, 23000); // more than a block's read
    writeList("list", words, {}, false);
    const auto before = dir.listing();
    std::atomic<bool> cancel{false};
    NgramBuildOptions options;
    options.chunkGrams = 16;
    const NgramBuildResult built = buildNgramIndex(
        "list", "list.ind", "list.ngrams", [&](int64_t, int64_t) { cancel = true; }, &cancel,
        options);
    EXPECT_FALSE(built.ok);
    EXPECT_TRUE(built.cancelled);
    EXPECT_EQ(dir.listing(), before);
}

// The file of a list, damaged in each of its parts, is refused and the scan answers.
TEST(NgramIndex, RefusesADamagedFileAndScans) {
    WordlistTestDir dir;
    std::mt19937 rng(5);
    const std::vector<std::string> words = randomWords(rng, 400);
    const std::vector<std::string> keys = writeList("list", words);
    ngram::NgramHeader h;
    std::ifstream("list.ngrams", std::ios::binary).read(reinterpret_cast<char*>(&h), sizeof h);
    const std::string pristine = readFile("list.ngrams");
    // Where the directory entry and the list of the pair "ab" are, and the lists of length 3 and
    // of the ending "ab".
    int64_t abEntry = -1;
    ngram::NgramDirectoryEntry three{}, abEnding{};
    const uint8_t ab2[] = {'a', 'b'};
    for (uint64_t i = 0; i < h.gramCount; ++i) {
        ngram::NgramDirectoryEntry e;
        std::memcpy(&e, pristine.data() + h.directoryOffset + i * sizeof e, sizeof e);
        if (e.code == ngram::bigramCode('a', 'b')) abEntry = int64_t(i);
        if (e.code == ngram::lengthCode(3)) three = e;
        if (e.code == ngram::endingCode(ab2, 2)) abEnding = e;
    }
    ASSERT_GE(abEntry, 0);
    ASSERT_GT(three.bytes, 0u);
    ASSERT_GT(abEnding.bytes, 0u);
    ngram::NgramDirectoryEntry ab;
    std::memcpy(&ab, pristine.data() + h.directoryOffset + uint64_t(abEntry) * sizeof ab,
                sizeof ab);
    ASSERT_EQ(ab.flags, 0u);
    ngram::AnagramHeader anagramHeader;
    std::memcpy(&anagramHeader, pristine.data() + h.anagramOffset, sizeof anagramHeader);
    struct stat listStat {};
    ASSERT_EQ(::stat("list", &listStat), 0);
    // Rewrites the file with one byte changed (or cut), keeping the list's time on it.
    const auto damage = [&](int64_t at, bool cut) {
        std::string bytes = pristine;
        if (cut)
            bytes.resize(size_t(at));
        else
            bytes[size_t(at)] = char(bytes[size_t(at)] ^ 0x10);
        writeFile("list.ngrams", bytes);
        const int fd = ::open("list.ngrams", O_RDWR);
        markIndexAsLists(fd, listStat);
        ::close(fd);
    };
    const struct {
        const char* part;
        int64_t at;
        bool cut;
        const char* pattern; // one that reads the damaged part
        const char* problem;
        const char* rack = nullptr; // anagrams of these letters read it instead
    } cases[] = {
        {"magic", 0, false, "*ab*", "not an n-gram index"},
        {"version", int64_t(offsetof(ngram::NgramHeader, version)), false, "*ab*",
         "this program reads version 4"},
        {"header", int64_t(offsetof(ngram::NgramHeader, gramCount)), false, "*ab*",
         "damaged n-gram index (its header"},
        {"a length's list", int64_t(three.offset) + int64_t(three.bytes) - 1, false, "###",
         "a posting list"},
        {"directory", int64_t(h.directoryOffset) + abEntry * 32 + 8, false, "*ab*",
         "a page of its directory"},
        {"fences", int64_t(h.fenceOffset), false, "*ab*", "fences"},
        {"postings", int64_t(ab.offset) + int64_t(ab.bytes) / 2, false, "*ab*", "a posting list"},
        {"an ending's list", int64_t(abEnding.offset) + int64_t(abEnding.bytes) - 1, false, "*ab",
         "a posting list"},
        {"end", int64_t(pristine.size()) - 1, true, "*ab*", "cut short"},
        {"the anagram section's header", int64_t(h.anagramOffset) + 2, false, "", "anagram section",
         "ba"},
        {"its alphabet", int64_t(anagramHeader.alphabetOffset), false, "", "anagram tables", "ba"},
        {"its groups", int64_t(anagramHeader.groupsOffset) + 12, false, "", "anagram tables", "ba"},
        {"its buckets", int64_t(anagramHeader.bucketsOffset) + 1, false, "",
         "a group of its anagram buckets", "ba"},
        {"the anagram section cut", int64_t(anagramHeader.bucketsOffset), true, "", "cut short",
         "ba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        damage(c.at, c.cut);
        if (c.rack) {
            const Answer a = anagrams("list.ind", int64_t(keys.size()), c.rack);
            EXPECT_FALSE(a.progress.fromNgrams);
            EXPECT_NE(a.progress.ngramProblem.find(c.problem), std::string::npos)
                << a.progress.ngramProblem;
            const Answer scanned = anagrams("list.ind", int64_t(keys.size()), c.rack, false);
            EXPECT_FALSE(scanned.matches.empty());
            EXPECT_EQ(a.matches, scanned.matches);
            continue;
        }
        const Answer a = scan("list.ind", int64_t(keys.size()), c.pattern);
        EXPECT_FALSE(a.progress.fromNgrams);
        EXPECT_NE(a.progress.ngramProblem.find(c.problem), std::string::npos)
            << a.progress.ngramProblem;
        EXPECT_NE(a.progress.ngramProblem.find("list.ngrams"), std::string::npos);
        EXPECT_EQ(a.matches, expected(keys, c.pattern));
    }
    // A file of the version before anagrams were kept: refused with the way to rebuild it, for a
    // pattern and for anagrams.
    std::string old = pristine;
    const uint32_t before = ngram::version - 1;
    std::memcpy(old.data() + offsetof(ngram::NgramHeader, version), &before, sizeof before);
    writeFile("list.ngrams", old);
    const int fd = ::open("list.ngrams", O_RDWR);
    markIndexAsLists(fd, listStat);
    ::close(fd);
    const Answer a = scan("list.ind", int64_t(keys.size()), "*ab");
    EXPECT_FALSE(a.progress.fromNgrams);
    EXPECT_NE(a.progress.ngramProblem.find("of version 3, this program reads version 4 (rebuild it "
                                           "with: tarvolique-index build --ngrams --force)"),
              std::string::npos)
        << a.progress.ngramProblem;
    EXPECT_EQ(a.matches, expected(keys, "*ab"));
    const Answer old3 = anagrams("list.ind", int64_t(keys.size()), "ba");
    EXPECT_FALSE(old3.progress.fromNgrams);
    EXPECT_NE(old3.progress.ngramProblem.find("of version 3"), std::string::npos);
    EXPECT_EQ(old3.matches, anagrams("list.ind", int64_t(keys.size()), "ba", false).matches);
}

TEST(NgramIndex, RefusesTheIndexOfAnotherList) {
    WordlistTestDir dir;
    writeList("other", {"abc", "abd", "xyz"});
    const std::vector<std::string> keys = writeList("list", {"abc", "abcd", "qzab"}, {}, false);
    fs::copy_file("other.ngrams", "list.ngrams");
    // Another list's file, with its own time on it; then with this list's time.
    Answer a = scan("list.ind", 3, "*ab*");
    EXPECT_FALSE(a.progress.fromNgrams);
    EXPECT_NE(a.progress.ngramProblem.find("not built from the word list"), std::string::npos)
        << a.progress.ngramProblem;
    EXPECT_EQ(a.matches, expected(keys, "*ab*"));

    struct stat listStat {};
    ASSERT_EQ(::stat("list", &listStat), 0);
    const int fd = ::open("list.ngrams", O_RDWR);
    markIndexAsLists(fd, listStat);
    ::close(fd);
    writeFile("list", readFile("list") + "AHD           zzz\n"); // another size, same entries
    ::utimensat(AT_FDCWD, "list",
                std::array<timespec, 2>{listStat.st_atim, listStat.st_mtim}.data(), 0);
    // The n-gram file's change time after the list's, so that what gives it away is the list it
    // was built from, whichever clock tick the writes fell in.
    ASSERT_EQ(::chmod("list.ngrams", 0644), 0);
    a = scan("list.ind", 3, "*ab*");
    EXPECT_FALSE(a.progress.fromNgrams);
    EXPECT_NE(a.progress.ngramProblem.find("built from another list"), std::string::npos)
        << a.progress.ngramProblem;
    EXPECT_EQ(a.matches, expected(keys, "*ab*"));
}

TEST(NgramIndex, BuildLeavesOnlyTheIndexAndRefusesAnIndexThatIsNotTheLists) {
    WordlistTestDir dir;
    writeList("list", {"abc", "abd"}, {}, false);
    const auto before = dir.listing();
    const NgramBuildResult built = buildNgramIndex("list", "list.ind", "list.ngrams");
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(built.entries, 2);
    std::vector<std::string> after = before;
    after.push_back("list.ngrams");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(dir.listing(), after); // no scratch or partial file left

    // The list edited since its line index was built.
    writeFile("list", "AHD           abc\n");
    const NgramBuildResult refused = buildNgramIndex("list", "list.ind", "other.ngrams");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("is not the line index of list"), std::string::npos)
        << refused.error;
    EXPECT_EQ(dir.listing(), after);
}

} // namespace
