// What a looked-up text asks for. A text that starts with '~', which no word of the list starts
// with in practice, is a regular expression (word_regex.h) over the words: "~.*ique". A word
// that does start with '~' is looked up as "\~..." (the backslash is dropped). Any other text
// is a word to jump to, or a wildcard pattern when it holds '*' or '#' (pattern.h). A text that
// starts with '=' asks for the anagrams of the letters after it (anagram_mark.h).
#pragma once

#include <string>
#include <string_view>

inline constexpr char regexMark = '~';

struct LookupQuery {
    enum class Kind { word, pattern, regex, anagram };
    Kind kind = Kind::word;
    std::string text; // the word, pattern, expression or letters, without the mark or its escape
};

LookupQuery readLookupText(std::string_view lookupText);

// The text as typed into the filter panel, A-Z lower-cased as a lookup takes it; an
// expression's letters stay as typed (its escapes such as "\W" hold capitals).
std::string lookupTextOf(std::string_view typed);
