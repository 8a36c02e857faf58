// Wildcard patterns over entry keys: '*' matches any run of characters, the empty one included;
// '#' matches exactly one character (one UTF-8 character where the bytes form a valid one, else
// one byte); a class such as "[abc]", "[a-z]" or "[^aeiou]" matches one character from (or not
// from) the set, as in a shell; a backslash makes one of "*#[]\@~" after it literal ("\*",
// "\[", "\\"; before any other character it is itself); every other byte matches itself. A '[' that
// no well-formed class follows (no ']' closes it, or a range runs downward) is an ordinary
// character. A pattern is compiled once and then matched against records in place, without
// allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wordlist/pattern/word_regex.h"

// How a pattern's text is read: as wildcards (below), or as a regular expression (word_regex.h).
enum class PatternSyntax { wildcards, regex };

// True when the looked-up text is a pattern rather than a word to jump to: it holds a '*', a
// '#' or a well-formed class that no backslash makes literal.
bool isPattern(std::string_view text);
// The word a text that is no pattern stands for: its backslash escapes resolved ("a\*b" is the
// word "a*b"), the rest as it is.
std::string literalWord(std::string_view text);

// A record's corpus code, its first three bytes, as one number.
inline uint32_t corpusCodeOf(const char* record) {
    return uint32_t(uint8_t(record[0])) << 16 | uint32_t(uint8_t(record[1])) << 8 |
           uint32_t(uint8_t(record[2]));
}

// How a pattern is read and compared beside its text.
struct MatchOptions {
    PatternSyntax syntax = PatternSyntax::wildcards;
    // The word as written: neither the pattern nor the key has A-Z lower-cased.
    bool caseSensitive = false;
    // Only the entries of these corpora (corpusCodeOf) match; every entry when empty.
    std::vector<uint32_t> corpora;
};

// One character from a set: ranges of characters (code points; a byte that forms no UTF-8
// character stands for 0x110000 + the byte).
struct CharClass {
    struct Range {
        uint32_t first, last;
    };
    std::vector<Range> ranges;
    bool negated = false;
    // Whether the key's character (as decoded, see above) is one the class stands for.
    bool has(uint32_t character) const;
};

// The pattern's text as parsed: literal runs, '#', classes and '*' in order.
struct PatternPiece {
    enum Kind : uint8_t { literal, anyChar, charClass, star } kind;
    std::string bytes; // literal: its bytes as compared (A-Z lower-cased unless case-sensitive)
    CharClass members; // charClass
    // charClass: the characters a key may hold there, as bytes, when they are few (at most
    // `fewCharacters`, the set not negated); empty otherwise.
    std::vector<std::string> choices;
    static constexpr size_t fewCharacters = 6;
};

class Pattern {
  public:
    // The text is A-Z lower-cased as keys are (unless case-sensitive), then read: so is a
    // class's set ("[A-C]" is "[a-c]"). A text that is no pattern matches one key exactly, its
    // escapes resolved.
    explicit Pattern(std::string_view text, MatchOptions options = {});
    // A text in the given syntax; a regular expression that is not well-formed matches nothing
    // (regex()->error() says why). An expression folds A-Z itself, case-sensitive or not.
    Pattern(std::string_view text, PatternSyntax syntax)
        : Pattern(text, MatchOptions{.syntax = syntax, .caseSensitive = false, .corpora = {}}) {}

    // Whether a key (A-Z already lower-cased, as entryKey gives it, unless case-sensitive)
    // matches. The corpora are not asked.
    bool matches(std::string_view key) const;
    // Whether the 47-byte record matches: its corpus is one of the options', and the key (the
    // word field, bytes 15-45, with trailing spaces cut, A-Z lower-cased unless case-sensitive)
    // matches, derived on the stack.
    bool matchesRecord(const char* record) const;
    // Whether the record's corpus is one the pattern keeps.
    bool keepsCorpus(const char* record) const {
        return corpora_.empty() || keepsCode(corpusCodeOf(record));
    }

    // The literal bytes before the first wildcard, A-Z lower-cased: every matching key starts
    // with them, so does its place in the list's order.
    std::string_view prefix() const { return prefix_; }
    // The longest run of literal bytes the pattern holds: every matching key contains it
    // (empty when the pattern has no literal byte at all, as "#*").
    std::string_view needle() const { return needle_; }
    // True when the pieces are '*', the needle and '*': a key matches when it holds the needle.
    bool asksOnlyForNeedle() const { return onlyNeedle_; }
    // True when every record matches (the pattern is nothing but '*', every corpus kept).
    bool matchesEverything() const;
    // The fewest and the most bytes a matching key has: a '#' or a class takes one to four, a
    // '*' any number (the most is then INT_MAX).
    int fewestKeyBytes() const;
    int mostKeyBytes() const;
    const std::string& text() const { return text_; }
    const std::vector<PatternPiece>& pieces() const { return pieces_; }
    const MatchOptions& options() const { return options_; }
    bool caseSensitive() const { return options_.caseSensitive && !regex_; }
    // The regular expression, for a pattern of that syntax; null for wildcards.
    const WordRegex* regex() const { return regex_ ? &*regex_ : nullptr; }

  private:
    // A literal run (its bytes in literals_), one '#', or one class (classes_[index]).
    struct Atom {
        enum Kind : uint8_t { literal, anyChar, charClass } kind;
        uint32_t offset, length; // literal: bytes in literals_; charClass: offset is its index
    };
    // The atoms between two '*' (or an end of the text and a '*').
    struct Segment {
        std::vector<Atom> atoms;
        int minBytes = 0; // bytes it takes when every character is one byte
    };

    template <class Chars>
    int matchSegmentAt(const Segment& s, const uint8_t* key, int n, int at,
                       const Chars& chars) const;
    template <class Chars> bool matchKey(const uint8_t* key, int n, const Chars& chars) const;
    bool matchBytes(const uint8_t* key, int n, bool ascii) const;
    bool keepsCode(uint32_t code) const;

    std::string text_;
    MatchOptions options_;
    std::vector<uint32_t> corpora_; // sorted
    std::vector<PatternPiece> pieces_;
    std::string literals_;
    std::vector<CharClass> classes_;
    std::string prefix_;
    std::string needle_;
    bool onlyNeedle_ = false;
    Segment head_;                // before the first '*' (the whole text when there is none)
    std::vector<Segment> middle_; // non-empty segments between two '*'
    Segment tail_;                // after the last '*'
    bool star_ = false;           // the text holds at least one '*'
    std::optional<WordRegex> regex_;
};
