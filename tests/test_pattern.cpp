// Wildcard patterns: the rule as a table of keys (classes and escapes among them), then the
// compiled matcher against the plain reading of the rule and against entryKey on random
// records, folded and as written; the corpora a pattern keeps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "pattern_reference.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/records.h"
#include "wordlist/pattern/pattern.h"

namespace {

TEST(Pattern, MatchesKeysAsTheRuleSays) {
    const struct {
        const char* pattern;
        const char* key;
        bool matches;
    } cases[] = {
        // '*' at the start, in the middle, at the end; a run of them is one.
        {"*ique", "unique", true},
        {"*ique", "ique", true},
        {"*ique", "uniques", false},
        {"ab*", "ab", true},
        {"ab*", "abc", true},
        {"ab*", "a", false},
        {"a*c", "ac", true},
        {"a*c", "abcbc", true},
        {"a*c", "abcd", false},
        {"a*a", "a", false},
        {"**", "", true},
        {"*", "anything at all", true},
        {"x**y", "xy", true},
        {"x**y", "xzzy", true},
        // Middle segments found one after the other, each at its first place.
        {"*ab*ab*", "abab", true},
        {"*ab*ab*", "aba", false},
        {"*aa*a", "aaa", true},
        {"*aa*a", "aa", false},
        {"*ab#c*", "xxabzcyy", true},
        {"*ab#c*", "abc", false},
        // '#' is one character, never none.
        {"#", "a", true},
        {"#", "", false},
        {"#", "ab", false},
        {"c#", "c#", true},
        {"c#", "ca", true},
        {"c#", "cab", false},
        {"c#", "c", false},
        {"*#*", "", false},
        {"*#*", "z", true},
        {"#*#", "ab", true},
        {"#*#", "a", false},
        // Without wildcards: the whole key, nothing more or less.
        {"hello", "hello", true},
        {"hello", "hello2", false},
        {"hello", "hell", false},
        {"", "", true},
        {"", "a", false},
        // The text is lower-cased as keys are; the key's '*' and '#' are plain characters.
        {"HeLLo*", "hello world", true},
        {"a#b", "a*b", true},
        {"a*", "a#", true},
        // UTF-8: '#' takes a whole character of 2, 3 or 4 bytes.
        {"#", "\xC3\xA9", true},
        {"##", "\xC3\xA9", false},
        {"#", "\xE2\x82\xAC", true},
        {"#", "\xF0\x9D\x84\x9E", true},
        {"caf#", "caf\xC3\xA9", true},
        {"ca##", "caf\xC3\xA9", true},
        {"ca###", "caf\xC3\xA9", false},
        {"*\xC3\xA9", "caf\xC3\xA9", true},
        // '*' never stops inside a character: "*###" needs three characters, not bytes.
        {"*###",
         "\xE2\x82\xAC"
         "a",
         false},
        {"*##",
         "\xE2\x82\xAC"
         "a",
         true},
        // A literal byte matches only a whole character.
        {"*\xA9", "\xC3\xA9", false},
        {"\xC3*", "\xC3\xA9", false},
        {"\xC3*",
         "\xC3"
         "a",
         true},
        // Bytes that form no valid character are one character each.
        {"#", "\xC3", true},
        {"##", "\xC3\xC3", true},
        {"##", "\xE2\x82", true},           // a sequence cut short
        {"##", "\xC0\xAF", true},           // an overlong form
        {"###", "\xED\xA0\x80", true},      // a surrogate
        {"####", "\xF4\x90\x80\x80", true}, // above U+10FFFF
        {"#", "\xFF", true},
        // A class is one character of its set, or with '^' or '!' one not in it.
        {"c[aeiou]t", "cat", true},
        {"c[aeiou]t", "cyt", false},
        {"c[aeiou]t", "ct", false},
        {"c[^aeiou]t", "cyt", true},
        {"c[!aeiou]t", "cat", false},
        {"[^e]", "", false},
        {"[a-c]*", "boat", true},
        {"[a-c]*", "dog", false},
        {"*[x-z]", "fizz", true},
        // The text is lower-cased before it is read, its classes too: "[@-Z]" is "[@-z]".
        {"[A-C]#", "by", true},
        {"[^A]", "a", false},
        {"[@-Z]", "q", true},
        {"[@-Z]", "_", true},
        {"[Z-a]", "[z-a]", true},
        // A ']' first and a '-' first or last belong to the set; a backslash escapes in it.
        {"[]a]", "]", true},
        {"[^]a]", "]", false},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[\\]]x", "]x", true},
        {"[a\\-c]", "b", false},
        // UTF-8 in a class: characters and ranges over code points; a byte that forms none
        // stands for itself.
        {"caf[\xC3\xA9"
         "e]",
         "caf\xC3\xA9", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3", false},
        {"[^a]", "\xE2\x82\xAC", true},
        {"[\xC3]", "\xC3", true},
        {"[\xC3]", "\xC3\xA9", false},
        // A '[' that opens no well-formed class is a character.
        {"a[b", "a[b", true},
        {"[z-a]", "[z-a]", true},
        {"[z-a]", "z", false},
        {"*[", "x[", true},
        {"[]", "[]", true},
        // A backslash makes the next character literal; one at the end is itself.
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"\\#", "#", true},
        {"\\[a]", "[a]", true},
        {"\\\\", "\\", true},
        {"a\\", "a\\", true},
        {"\\A*", "\\ab", true}, // before any other character a backslash is itself
        {"\\A*", "ab", false},
        {"a\\~b\\@", "a~b@", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pattern(c.pattern).matches(c.key), c.matches)
            << "pattern '" << c.pattern << "' key '" << c.key << "'";
        EXPECT_EQ(reference::matches(c.pattern, c.key), c.matches)
            << "reference: pattern '" << c.pattern << "' key '" << c.key << "'";
    }
}

TEST(Pattern, KnowsItsPrefixNeedleAndWildcards) {
    const struct {
        const char* text;
        bool isPattern;
        const char* prefix;
        const char* needle;
        bool everything;
        int fewestKeyBytes, mostKeyBytes; // -1: no most
    } cases[] = {
        {"hello", false, "hello", "hello", false, 5, 5},
        {"Tarv*", true, "tarv", "tarv", false, 4, -1},
        {"*ique", true, "", "ique", false, 4, -1},
        {"ab#cde*f", true, "ab", "cde", false, 7, -1},
        {"#*", true, "", "", false, 1, -1},
        {"***", true, "", "", true, 0, -1},
        {"", false, "", "", false, 0, 0},
        {"#####", true, "", "", false, 5, 20}, // a '#' is one to four bytes
        {"c#t\xC3\xA9#", true, "c", "t\xC3\xA9", false, 6, 12},
        {"C[aeiou]Tt*", true, "c", "tt", false, 4, -1},
        {"a\\*B\\#*", true, "a*b#", "a*b#", false, 4, -1},
        {"a\\*b", false, "a*b", "a*b", false, 3, 3},
        {"x[y", false, "x[y", "x[y", false, 3, 3},
        {"[ab]##", true, "", "", false, 3, 12},
    };
    for (const auto& c : cases) {
        const Pattern p(c.text);
        EXPECT_EQ(isPattern(c.text), c.isPattern) << c.text;
        EXPECT_EQ(reference::isPattern(c.text), c.isPattern) << c.text;
        EXPECT_EQ(p.prefix(), c.prefix) << c.text;
        EXPECT_EQ(p.needle(), c.needle) << c.text;
        EXPECT_EQ(p.matchesEverything(), c.everything) << c.text;
        EXPECT_EQ(p.fewestKeyBytes(), c.fewestKeyBytes) << c.text;
        EXPECT_EQ(p.mostKeyBytes(), c.mostKeyBytes < 0 ? INT_MAX : c.mostKeyBytes) << c.text;
    }
}

// Random texts over a few bytes that make every case likely: letters of both cases, the
// wildcards, a space, and the bytes of é, € and broken sequences.
std::string randomText(std::mt19937& rng, size_t maxLength, bool wildcards) {
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "A",
                                                    "B",
                                                    " ",
                                                    "\xC3\xA9",
                                                    "\xE2\x82\xAC",
                                                    "\xC3",
                                                    "\xA9",
                                                    "\x82",
                                                    std::string(1, '\0'),
                                                    "[",
                                                    "]",
                                                    "\\",
                                                    "-",
                                                    "^",
                                                    "*",
                                                    "#",
                                                    "[ab]",
                                                    "[^a]",
                                                    "[A-\xC3\xA9]",
                                                    "[b-]"};
    const size_t choices = wildcards ? pieces.size() : pieces.size() - 6;
    std::string text;
    const size_t length = rng() % (maxLength + 1);
    while (text.size() < length)
        text += pieces[rng() % choices];
    return text;
}

TEST(Pattern, AgreesWithThePlainRuleOnRandomRecords) {
    std::mt19937 rng(12);
    for (int round = 0; round < 20000; ++round) {
        const std::string patternText = randomText(rng, 8, true);
        // A record as the index holds it, the word field filled at random (trailing spaces,
        // capitals and bytes above 127 included), sometimes all zero as past the file's end.
        Entry entry;
        std::memset(entry.bytes, ' ', recordLength);
        std::memcpy(entry.bytes, "AHD", 3);
        const std::string word = randomText(rng, 31, true).substr(0, 31);
        std::memcpy(entry.bytes + 14, word.data(), word.size());
        entry.bytes[45] = '\r';
        entry.bytes[46] = '\n';
        if (round % 50 == 0) std::memset(entry.bytes, 0, recordLength);

        const std::string key = entryKey(entry);
        const Pattern pattern(patternText);
        const bool expected = reference::matches(patternText, key);
        ASSERT_EQ(pattern.matches(key), expected) << "'" << patternText << "' on '" << key << "'";
        ASSERT_EQ(pattern.matchesRecord(entry.bytes), expected)
            << "'" << patternText << "' on record of '" << key << "'";
        // As written: the word field with its trailing spaces cut, nothing lower-cased.
        std::string written(entry.bytes + 14, 31);
        written.erase(written.find_last_not_of(' ') + 1);
        ASSERT_EQ(
            Pattern(patternText, {.caseSensitive = true, .corpora = {}}).matchesRecord(entry.bytes),
            reference::matches(patternText, written, true))
            << "'" << patternText << "' as written on '" << written << "'";
    }
}

// Only the entries of the corpora asked for match; the rest of the rule is unchanged.
TEST(Pattern, KeepsOnlyTheCorporaAskedFor) {
    const auto record = [](const std::string& line) {
        Entry e;
        formRecord(line, e.bytes);
        return e;
    };
    const Entry ahd = record("AHD           cat"), oed = record("OED           Cat");
    const MatchOptions both{.corpora = {corpusCodeOf("AHD"), corpusCodeOf("OED")}};
    const MatchOptions oedOnly{.corpora = {corpusCodeOf("OED")}};
    for (const char* text : {"cat", "c[a]t", "*", "*at*", "###"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Pattern(text, both).matchesRecord(ahd.bytes));
        EXPECT_TRUE(Pattern(text, both).matchesRecord(oed.bytes));
        EXPECT_FALSE(Pattern(text, oedOnly).matchesRecord(ahd.bytes));
        EXPECT_TRUE(Pattern(text, oedOnly).matchesRecord(oed.bytes));
        EXPECT_FALSE(Pattern(text, oedOnly).matchesEverything());
    }
}

} // namespace
