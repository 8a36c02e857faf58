// Regular expressions over the words: what the case folding of an expression means, and the
// scan's answer, with the n-gram index and without it, from the list or with the list moved
// aside, against RE2 run over every key of random lists (expressions with and without
// required strings, ways of alternatives, prefixes, capitals, UTF-8, the Kelvin sign and the
// dotted capital I, which RE2 lower-cases into ASCII letters, and stray bytes).
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/records.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_plan.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/match_scan.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kelvin = "\xE2\x84\xAA", dottedI = "\xC4\xB0";

// What A-Z folding makes of an expression, told by the words it matches.
TEST(WordRegex, FoldsTheLettersOfLiteralsClassesAndRangesOnly) {
    const struct {
        const char* expression;
        const char* word;
        bool matches;
    } cases[] = {
        {"Apple", "apple", true},
        {"apple", "APPLE", true},
        {"[A-Z]pple", "apple", true},
        {"[^A-Z]pple", "Apple", false}, // A is a letter of the class, as a is
        {"[A-z]", "_", true},           // the range keeps what lies between Z and a
        {"[0-Z]+", "Q9", true},         // the A-Z part of a wider range
        {"\\W+", "--", true},           // escapes stand as written
        {"\\w+", "--", false},
        {"\\x41", "a", false},      // a letter by its code is not folded
        {"\\QA.B\\E", "a.b", true}, // quoted letters are literal ones
        {"\\QA.B\\E", "axb", false},
        {"(?P<Name>ab)c", "ABC", true}, // a group's name stays
        {"\\pLu", "xu", true},          // a class name stays
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"caf\xC3\xA9", "caf\xC3\x89", false},    // letters beyond ASCII are not folded
        {"(?i)caf\xC3\xA9", "caf\xC3\x89", true}, // but (?i) folds as RE2 does
        {"ab", "xabx", false},                    // the whole word
        {".*ab.*", "xabx", true},
        {"^ab$", "ab", true},
    };
    for (const auto& c : cases) {
        const Pattern p(c.expression, PatternSyntax::regex);
        ASSERT_TRUE(p.regex() && p.regex()->ok()) << c.expression << ": " << p.regex()->error();
        std::string key = c.word;
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        EXPECT_EQ(p.matches(key), c.matches) << c.expression << " over " << c.word;
    }
    const WordRegex bad("ab(c");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("missing )"), std::string::npos) << bad.error();
    EXPECT_FALSE(Pattern("ab(c", PatternSyntax::regex).matches("ab(c"));
}

// The strings and ways an expression yields are what the n-gram index narrows by.
TEST(WordRegex, YieldsTheStringsEveryMatchHolds) {
    const struct {
        const char* expression;
        std::vector<std::string> required;
        size_t ways;
        const char* prefix;
    } cases[] = {
        {".*tion", {"tion"}, 0, ""},
        {"ab.*", {"ab"}, 0, "ab"},
        {"(foo|bar)baz", {}, 2, ""},
        {"[^aeiou]*", {}, 0, ""},
        {"Q[ZX]", {}, 2, "q"},
        {"KING.*", {"king"}, 0, "king"},
        {"\\x{212A}ing.*",
         {"ng"},
         0,
         "\xE2\x84\xAAing"}, // RE2 writes the Kelvin sign as k: cut there
    };
    for (const auto& c : cases) {
        const WordRegex r(c.expression);
        ASSERT_TRUE(r.ok()) << c.expression;
        EXPECT_EQ(r.literals().required, c.required) << c.expression;
        EXPECT_EQ(r.literals().ways.size(), c.ways) << c.expression;
        EXPECT_EQ(r.prefix(), c.prefix) << c.expression;
    }
    EXPECT_TRUE(planNgramQuery(Pattern("[^aeiou]*", PatternSyntax::regex)).codes.empty());
    EXPECT_TRUE(planNgramQuery(Pattern(".*tion", PatternSyntax::regex)).usesIndex());
}

// Keys matched in one pass over a block are matched as each alone would be; one that holds an
// LF (only a damaged record can) is matched on its own, and the empty key in its place too.
TEST(WordRegex, MatchesABlockOfKeysAsEachAlone) {
    const std::vector<std::string> keys = {"ab", "a\nb", "", "ab", "a\n", "xab"};
    for (const char* expression :
         {".*", "(?s).*", "", "a(?s:.)b", "ab", ".*ab", "[^x]*", "(?s)a."}) {
        const WordRegex r(expression);
        ASSERT_TRUE(r.ok() && r.matchesBlocks()) << expression;
        WordRegex::KeyBlock block;
        std::vector<EntryRun> expected, runs;
        for (size_t i = 0; i < keys.size(); ++i) {
            block.add(reinterpret_cast<const uint8_t*>(keys[i].data()), int(keys[i].size()));
            if (r.matches(keys[i])) appendEntry(expected, EntryNumber(10 + i));
        }
        r.matchBlock(block, 10, runs);
        EXPECT_EQ(runs, expected) << expression;
    }
    EXPECT_FALSE(WordRegex("\\Aab").matchesBlocks());
    EXPECT_FALSE(WordRegex("(?-m)ab$").matchesBlocks());
}

std::string randomWord(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "a",        "b",        "B",    "ab",    "qz",   "k", "K", "i", "ing",
        "\xC3\xA9", "\xC3\x89", kelvin, dottedI, "\xC3", "z", " ", "-"};
    std::string word;
    const size_t length = rng() % 9 == 0 ? 31 : rng() % 10;
    while (word.size() < length)
        word += pieces[rng() % pieces.size()];
    return word.substr(0, 31);
}

std::string randomExpression(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "a",       "b",   "ab",          "qz",      "k",        "K",        "ing",
        "i",       ".",   ".*",          ".*",      "[a-c]",    "[^ab]",    "[A-C]",
        "(ab|qz)", "z?",  "(k|i)",       "(?i:k)",  "\xC3\xA9", "\xC3\x89", "[\xC3\xA9k]",
        "b+",      "\\w", "(ing|qz|ab)", "[kK]ing", kelvin,     "\\x{130}"};
    std::string text;
    const size_t length = 1 + rng() % 5;
    for (size_t i = 0; i < length; ++i)
        text += pieces[rng() % pieces.size()];
    return text;
}

std::string keyOf(const std::string& word) {
    Entry e;
    formRecord("AHD" + std::string(11, ' ') + word, e.bytes);
    return entryKey(e);
}

std::vector<std::string> writeList(std::vector<std::string> words) {
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return compareKeys(keyOf(a), keyOf(b)) < 0;
    });
    std::string list;
    std::vector<std::string> keys;
    for (const std::string& w : words) {
        list += "AHD" + std::string(11, ' ') + w + "\n";
        keys.push_back(keyOf(w));
    }
    writeFile("list", list);
    EXPECT_TRUE(buildLineIndex("list", "list.ind").ok);
    EXPECT_TRUE(buildNgramIndex("list", "list.ind", "list.ngrams", {}, nullptr, {}).ok);
    return keys;
}

std::vector<EntryNumber> scanned(int64_t entries, const std::string& expression, bool ngrams,
                                 bool& fromNgrams) {
    MatchScan::Options options;
    options.useNgrams = ngrams;
    options.limits.runsPerChunk = 2; // chunks dropped and matched again, too
    options.limits.rescanSpan = 8;
    MatchScan s(options);
    s.start("list.ind", entries, expression, PatternSyntax::regex);
    s.wait();
    std::vector<EntryNumber> matches;
    s.forEachRun([&](const EntryRun& r) {
        for (EntryNumber n = r.first; n <= r.last; ++n)
            matches.push_back(n);
    });
    EXPECT_FALSE(s.progress().failed);
    fromNgrams = s.progress().fromNgrams;
    return matches;
}

// The scan's matches in every way it can answer, against RE2 over every key; counts the
// answers the n-gram index gave and the expressions it could narrow. With `listAside` the list
// is not there, and both ways answer from the index alone.
void expectReferenceAnswer(const std::vector<std::string>& keys, const std::string& text,
                           int& fromIndex, int& narrowed, bool listAside) {
    SCOPED_TRACE("expression '" + text + "'");
    // The reference: RE2 over every key, the expression folded as the scan folds it.
    RE2::Options o;
    o.set_log_errors(false);
    const RE2 reference(foldExpressionCase(text), o);
    ASSERT_TRUE(reference.ok()) << reference.error();
    std::vector<EntryNumber> expected;
    for (size_t i = 0; i < keys.size(); ++i)
        if (RE2::FullMatch(keys[i], reference)) expected.push_back(EntryNumber(i + 1));
    const int64_t n = int64_t(keys.size());
    bool fromNgrams = false, viaIndex = false;
    if (listAside) {
        EXPECT_EQ(scanned(n, text, false, fromNgrams), expected) << "the list moved aside";
        EXPECT_EQ(scanned(n, text, true, fromNgrams), expected)
            << "the n-gram index, the list moved aside";
        return;
    }
    if (!planNgramQuery(Pattern(text, PatternSyntax::regex)).codes.empty()) ++narrowed;
    EXPECT_EQ(scanned(n, text, true, viaIndex), expected) << "with the n-gram index";
    fromIndex += viaIndex;
    EXPECT_EQ(scanned(n, text, false, fromNgrams), expected) << "from the list";
}

// Every expression with the list in place, then with it moved aside: moving it changes its
// change time, after which its indexes are no longer taken for its own.
void expectReferenceAnswers(const std::vector<std::string>& keys,
                            const std::vector<std::string>& texts, int& fromIndex, int& narrowed) {
    for (const std::string& text : texts)
        expectReferenceAnswer(keys, text, fromIndex, narrowed, false);
    fs::rename("list", "list.aside");
    for (const std::string& text : texts)
        expectReferenceAnswer(keys, text, fromIndex, narrowed, true);
    fs::rename("list.aside", "list");
}

TEST(WordRegex, ScanAnswersWhatRe2AnswersOverEveryKey) {
    WordlistTestDir dir;
    int fromIndex = 0, narrowed = 0;
    // Characters RE2 lower-cases into ASCII, beside the letters themselves.
    const std::vector<std::string> keys =
        writeList({"kab", "xkab", kelvin + "ab", "x" + kelvin + "ab", "KING", kelvin + "ing",
                   dottedI + "ng", "ing", "qzab"});
    expectReferenceAnswers(keys,
                           {kelvin + "ab", "(?i:k)ab", ".*(?i:k)ab.*", ".*" + kelvin + "ab",
                            "\\x{212a}ing", ".*(?i)king", "\\x{130}ng", "(?i)\\x{130}ng",
                            "(kab|qzab)", "c*ing"},
                           fromIndex, narrowed);

    std::mt19937 rng(3803);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> words(1 + rng() % 300);
        for (std::string& w : words)
            w = randomWord(rng);
        const std::vector<std::string> randomKeys = writeList(words);
        std::vector<std::string> texts(8);
        for (std::string& text : texts)
            text = randomExpression(rng);
        expectReferenceAnswers(randomKeys, texts, fromIndex, narrowed);
    }
    EXPECT_GT(narrowed, 40);
    EXPECT_GT(fromIndex, 20);
}

} // namespace
