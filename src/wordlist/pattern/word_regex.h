// A regular expression over entry keys, in RE2's syntax, matched against the whole key (as if it
// began with ^ and ended with $). A-Z are one with a-z: the key is A-Z lower-cased as always,
// and so are the expression's letters and the A-Z of its classes and ranges (`[A-Z]` is
// `[a-z]`); letters given by their code (`\x41`), and case-insensitive flags (`(?i)`, which
// folds beyond ASCII as RE2 does), are left to RE2. Besides the match, the expression yields
// what the n-gram index can narrow by: the literal strings every matching key holds (from RE2's
// FilteredRE2), the ways of several such strings one of which a key must go, and the bytes every
// matching key begins with. A copy compiles its own RE2, so that threads matching in parallel
// share no cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

class WordRegex {
  public:
    // What the n-gram index can use: strings of printable ASCII, two bytes or more, exactly as
    // the keys hold them.
    struct Literals {
        std::vector<std::string> required; // every matching key holds each of them
        // A matching key holds every string of at least one way (besides `required`); empty
        // when there is no such choice.
        std::vector<std::vector<std::string>> ways;
    };

    explicit WordRegex(std::string_view expression);
    WordRegex(const WordRegex& other);
    WordRegex& operator=(const WordRegex& other);
    ~WordRegex();

    // False when the expression is not well-formed; error() says why in one line.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Whether a key (A-Z already lower-cased) matches, whole.
    bool matches(std::string_view key) const;

    // Keys gathered to be matched in one pass (matchBlock): each followed by an LF, which no
    // key of a line holds; a key that does hold one (a damaged record) is matched on its own.
    class KeyBlock {
      public:
        void clear();
        void add(const uint8_t* key, int length);
        // The key of a word field as a line holds it (no LF in it): trailing spaces cut, A-Z
        // lower-cased here.
        void addField(const char* field, size_t length);
        size_t size() const { return starts_.size(); }

      private:
        friend class WordRegex;
        std::string bytes_;
        std::vector<uint32_t> starts_;
        std::vector<std::pair<uint32_t, std::string>> apart_; // ordinal, key
    };
    // Whether matchBlock can be used: the expression says nothing of the text around the key
    // (\A, \z, \C or a change of the multi-line flag would).
    bool matchesBlocks() const { return lines_ != nullptr; }
    // Appends to runs, in order, first + the ordinal of each key of the block that matches.
    void matchBlock(const KeyBlock& keys, int64_t first, std::vector<struct EntryRun>& runs) const;

    const Literals& literals() const { return literals_; }
    // The bytes every matching key begins with (empty when there is no such start).
    const std::string& prefix() const { return prefix_; }
    // The longest required string: every matching key holds it (empty when there is none).
    const std::string& needle() const { return needle_; }
    const std::string& expression() const { return expression_; }

  private:
    void compile();

    std::string expression_; // as given
    std::string folded_;     // as compiled
    std::unique_ptr<re2::RE2> re_;
    std::unique_ptr<re2::RE2> lines_; // (?m)^(?:folded)$, never matching an LF
    std::string error_;
    Literals literals_;
    std::string prefix_;
    std::string needle_;
};

// The expression with its A-Z lower-cased where they stand for letters: literals, and in a
// class the letters and the A-Z part of each range, which then stands for a-z as well.
// Escapes, flags and group names are kept as written.
std::string foldExpressionCase(std::string_view expression);
