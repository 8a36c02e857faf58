// What a looked-up text asks for. A text that starts with '~', which no word of the list starts
// with in practice, is a regular expression (word_regex.h) over the words: "~.*ique". A word
// that does start with '~' is looked up as "\~..." (the backslash is dropped). Any other text
// is a word to jump to, or a pattern when it holds '*', '#' or a class (pattern.h); a backslash
// before one of those characters makes it an ordinary one ("a\*b" is the word "a*b"). A suffix
// "@CODE,CODE..." of corpus codes the legend knows (in any case) keeps only those corpora's
// entries, of a pattern or of a word (then the entries equal to it), or all of them when nothing
// comes before it; "\@" is an '@' of the text itself. An expression takes no suffix. A text that
// starts with '=' asks for the anagrams of the letters after it (anagram_mark.h).
#pragma once

#include <string>
#include <string_view>

#include "wordlist/pattern/pattern.h"

inline constexpr char regexMark = '~';

struct LookupQuery {
    enum class Kind { word, pattern, regex, anagram };
    Kind kind = Kind::word;
    // The word (its escapes resolved), pattern, expression or letters, without the mark, its
    // escape or the corpus suffix.
    std::string text;
    MatchOptions match; // how a pattern or an expression is read and which corpora it keeps
};

LookupQuery readLookupText(std::string_view lookupText);

// The text as typed into the filter panel, A-Z lower-cased as a lookup takes it; an
// expression's letters stay as typed (its escapes such as "\W" hold capitals).
std::string lookupTextOf(std::string_view typed);
