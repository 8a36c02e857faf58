// Wildcard patterns over entry keys: '*' matches any run of characters, the empty one included;
// '#' matches exactly one character (one UTF-8 character where the bytes form a valid one, else
// one byte); every other byte matches itself. A pattern is compiled once and then matched
// against records in place, without allocating.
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

// True when the looked-up text is a pattern rather than a word to jump to.
bool isPattern(std::string_view text);

class Pattern {
  public:
    // The text is A-Z lower-cased as keys are; a text without '*' or '#' matches one key exactly.
    explicit Pattern(std::string_view text);
    // A text in the given syntax; a regular expression that is not well-formed matches nothing
    // (regex()->error() says why).
    Pattern(std::string_view text, PatternSyntax syntax);

    // Whether a key (A-Z already lower-cased, as entryKey gives it) matches.
    bool matches(std::string_view key) const;
    // Whether the key of a 47-byte record matches: the word field (bytes 15-45) with trailing
    // spaces cut, A-Z lower-cased, derived on the stack.
    bool matchesRecord(const char* record) const;

    // The literal bytes before the first wildcard: every matching key starts with them.
    std::string_view prefix() const { return prefix_; }
    // The longest run of literal bytes the pattern holds: every matching key contains it
    // (empty when the pattern has no literal byte at all, as "#*").
    std::string_view needle() const;
    // True when every key matches (the pattern is nothing but '*').
    bool matchesEverything() const;
    // The fewest and the most bytes a matching key has: a '#' takes one to four, a '*' any
    // number (the most is then INT_MAX).
    int fewestKeyBytes() const;
    int mostKeyBytes() const;
    const std::string& text() const { return text_; }
    // The regular expression, for a pattern of that syntax; null for wildcards.
    const WordRegex* regex() const { return regex_ ? &*regex_ : nullptr; }

  private:
    // A literal run of the text, or one '#'.
    struct Atom {
        bool anyChar;
        uint32_t offset, length;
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

    std::string text_;
    std::string prefix_;
    Segment head_;                // before the first '*' (the whole text when there is none)
    std::vector<Segment> middle_; // non-empty segments between two '*'
    Segment tail_;                // after the last '*'
    bool star_ = false;           // the text holds at least one '*'
    Atom needle_{false, 0, 0};
    std::optional<WordRegex> regex_;
};
