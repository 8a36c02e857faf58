// The mark that makes a looked-up text a set of letters whose anagrams the browser shows: '='
// before the letters ("=listen", '#' a blank as in the tool). A word that itself begins with
// '=' is looked up with a backslash before the mark ("\=x" looks up "=x").
#pragma once

#include <optional>
#include <string_view>

inline constexpr char anagramMark = '=';

// The letters of a text that begins with the mark; none for any other text.
std::optional<std::string_view> anagramLetters(std::string_view lookupText);
// The text as it is to be looked up otherwise: the backslash of an escaped mark at its start
// dropped, any other text as it is.
std::string_view withoutEscapedMark(std::string_view lookupText);
