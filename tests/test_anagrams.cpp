// Anagrams and racks: the words found for a set of letters are those whose letters, compared as
// sorted characters over every record, answer it, on random lists with repeated, capital,
// UTF-8 and stray letters, with blanks and with `within`; alike from the anagram section (built
// in two parts from many spilled runs), without it, with no n-gram index at all and with the
// word list moved aside, and through the viewer's scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "text/utf8.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/records.h"
#include "wordlist/ngram/anagram_letters.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/scan/anagram_search.h"
#include "wordlist/scan/match_scan.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> pieces = {
    "a", "b", "B", "e", "n", "t", "\xC3\xA9", "\xE2\x82\xAC", "\xC3", "\xA9", "ab", "ba", "-"};

std::string keyOf(const std::string& word) {
    Entry e;
    formRecord("AHD" + std::string(11, ' ') + word, e.bytes);
    return entryKey(e);
}

// The characters of a text as the program counts them, each as its own bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t n = utf8CharAt(text, at).length;
        out.push_back(text.substr(at, n));
        at += n;
    }
    return out;
}

// What the rack text asks of a key, compared as counts of characters.
bool referenceAnswers(const std::string& rackText, bool within, const std::string& key) {
    std::map<std::string, int> rack;
    int blanks = 0;
    for (const std::string& c : characters(rackText)) {
        if (c == "#")
            ++blanks;
        else
            ++rack[c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z' ? std::string(1, char(c[0] + 32))
                                                               : c];
    }
    const std::vector<std::string> letters = characters(key);
    int rackSize = blanks;
    for (const auto& [c, n] : rack)
        rackSize += n;
    if (letters.empty() || (!within && int(letters.size()) != rackSize)) return false;
    std::map<std::string, int> left = rack;
    int extra = 0;
    for (const std::string& c : letters)
        if (left[c] > 0)
            --left[c];
        else
            ++extra;
    return extra <= blanks;
}

struct Word {
    EntryNumber first;
    int64_t entries;
    bool operator==(const Word&) const = default;
};

std::vector<Word> reference(const std::vector<std::string>& keys, const std::string& rack,
                            bool within) {
    std::vector<Word> words;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i] == keys[i - 1]) {
            if (!words.empty() && words.back().first + words.back().entries == EntryNumber(i + 1))
                ++words.back().entries;
            continue;
        }
        if (referenceAnswers(rack, within, keys[i])) words.push_back({EntryNumber(i + 1), 1});
    }
    return words;
}

// Writes the list (sorted by key, each word in one to three corpora), its line index and its
// n-gram index read in two parts, the anagrams' keys spilled in runs of 16; gives the keys.
std::vector<std::string> writeList(std::vector<std::string> words, std::mt19937& rng) {
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return compareKeys(keyOf(a), keyOf(b)) < 0;
    });
    std::string list;
    std::vector<std::string> keys;
    for (const std::string& w : words)
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k) {
            list += std::string(k == 0   ? "AHD"
                                : k == 1 ? "BNC"
                                         : "OED") +
                    std::string(11, ' ') + w + "\n";
            keys.push_back(keyOf(w));
        }
    writeFile("list", list);
    EXPECT_TRUE(buildLineIndex("list", "list.ind").ok);
    NgramBuildOptions options;
    options.parts = 2;
    options.anagramItems = 16;
    const NgramBuildResult built =
        buildNgramIndex("list", "list.ind", "list.ngrams", {}, nullptr, options);
    EXPECT_TRUE(built.ok) << built.error;
    return keys;
}

std::vector<Word> found(const AnagramAnswer& answer) {
    std::vector<Word> words;
    for (const AnagramWord& w : answer.words)
        words.push_back({w.first, w.entries});
    return words;
}

// Racks from the list's own words (their characters shuffled, some made blanks, some letters
// capitals, some dropped or added) and from random pieces.
std::vector<std::string> racksFor(const std::vector<std::string>& keys, std::mt19937& rng) {
    std::vector<std::string> racks;
    for (int i = 0; i < 60; ++i) {
        std::vector<std::string> letters = characters(keys[rng() % keys.size()]);
        std::shuffle(letters.begin(), letters.end(), rng);
        for (std::string& c : letters) {
            if (rng() % 6 == 0) c.assign(1, '#');
            if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z' && rng() % 3 == 0)
                c.assign(1, char(c[0] - 32));
        }
        if (!letters.empty() && rng() % 4 == 0) letters.pop_back();
        if (rng() % 4 == 0) letters.push_back(pieces[rng() % pieces.size()]);
        std::string rack;
        for (const std::string& c : letters)
            rack += c;
        if (!rack.empty()) racks.push_back(rack);
    }
    racks.insert(racks.end(), {"#", "##", "a#", "\xC3\xA9#", "\xC3", "bab", "#e#"});
    return racks;
}

TEST(Anagrams, AnswerAsEveryRecordComparedWithAndWithoutTheIndex) {
    WordlistTestDir dir;
    std::mt19937 rng(38);
    std::vector<std::string> words(700);
    for (std::string& w : words) {
        const size_t length = 1 + rng() % 6;
        while (w.size() < length)
            w += pieces[rng() % pieces.size()];
        w = w.substr(0, 31);
    }
    const std::vector<std::string> keys = writeList(words, rng);
    const std::vector<std::string> racks = racksFor(keys, rng);
    const std::atomic<bool> never{false};
    AnagramSearchOptions without;
    without.useIndex = false;
    int matched = 0;
    const auto check = [&](const char* how, const AnagramSearchOptions& options, bool fromIndex,
                           bool noIndex) {
        SCOPED_TRACE(how);
        for (const std::string& text : racks)
            for (bool within : {false, true}) {
                SCOPED_TRACE(text + (within ? " within" : ""));
                const AnagramAnswer a =
                    findAnagrams("list.ind", int64_t(keys.size()), anagram::parseRack(text, within),
                                 never, {}, options);
                EXPECT_FALSE(a.failed);
                EXPECT_EQ(a.fromIndex, fromIndex) << a.indexProblem;
                EXPECT_EQ(a.noIndex, noIndex);
                EXPECT_TRUE(a.indexProblem.empty()) << a.indexProblem;
                const std::vector<Word> expected = reference(keys, text, within);
                EXPECT_EQ(found(a), expected);
                matched += !expected.empty();
            }
    };
    check("from the index", {}, true, false);
    check("reading every record", without, false, false);
    AnagramSearchOptions fewLookups;
    fewLookups.mostLookups = 2; // racks of many sets of letters are read through instead
    {
        SCOPED_TRACE("too many lookups");
        const AnagramAnswer a =
            findAnagrams("list.ind", int64_t(keys.size()), anagram::parseRack("ab#", true), never,
                         {}, fewLookups);
        EXPECT_FALSE(a.fromIndex);
        EXPECT_EQ(found(a), reference(keys, "ab#", true));
    }
    {
        // Before the line index is built: the list's own lines, each word with its records.
        SCOPED_TRACE("the list's own lines");
        for (const std::string& text : racks) {
            const AnagramAnswer a =
                findAnagramsInList("list", anagram::parseRack(text, true), never);
            EXPECT_FALSE(a.failed);
            EXPECT_EQ(found(a), reference(keys, text, true)) << text;
            for (const AnagramWord& w : a.words)
                EXPECT_EQ(keyOf(w.records.substr(size_t(14), 31)), keys[size_t(w.first - 1)]);
        }
    }
    fs::rename("list", "list.aside");
    check("the list moved aside", {}, true, false);
    fs::rename("list.aside", "list");
    fs::rename("list.ngrams", "list.ngrams.aside");
    check("no n-gram index", {}, false, true);
    fs::rename("list.ngrams.aside", "list.ngrams");
    EXPECT_GT(matched, int(racks.size())); // most racks come from words of the list

    // The viewer's scan publishes the same entries, in list order.
    MatchScan scan;
    scan.startAnagrams("list.ind", int64_t(keys.size()), anagram::parseRack(racks[0], false));
    scan.wait();
    std::vector<Word> published;
    scan.forEachRun([&](const EntryRun& r) { published.push_back({r.first, r.size()}); });
    std::vector<Word> expected;
    for (const Word& w : reference(keys, racks[0], false))
        if (!expected.empty() && expected.back().first + expected.back().entries == w.first)
            expected.back().entries += w.entries;
        else
            expected.push_back(w);
    EXPECT_EQ(published, expected);
    EXPECT_TRUE(scan.progress().fromNgrams);
    EXPECT_TRUE(scan.progress().done);
}

TEST(Anagrams, RackLettersFoldCapitalsAndCountBlanks) {
    const struct {
        const char* text;
        std::vector<anagram::Letter> letters;
        int blanks;
    } cases[] = {
        {"Tea", {'a', 'e', 't'}, 0},
        {"a#A#", {'a', 'a'}, 2},
        {"\xC3\x89t\xC3\xA9", {'t', 0xC9, 0xE9}, 0}, // É stays a capital: only A-Z fold
        {"\xE9x", {'x', anagram::strayByte + 0xE9}, 0},
        {"\\#a#\\\\", {'#', '\\', 'a'}, 1}, // a backslash makes the letter after it literal
        {"a\\", {'\\', 'a'}, 0},            // a backslash at the end is a letter
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        const anagram::Rack rack = anagram::parseRack(c.text, false);
        EXPECT_EQ(rack.letters, c.letters) << c.text;
        EXPECT_EQ(rack.blanks, c.blanks) << c.text;
    }
}

} // namespace
