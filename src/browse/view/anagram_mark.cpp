// Telling an anagram lookup from a word or pattern by its first character.
#include "browse/view/anagram_mark.h"

std::optional<std::string_view> anagramLetters(std::string_view lookupText) {
    if (lookupText.empty() || lookupText.front() != anagramMark) return std::nullopt;
    return lookupText.substr(1);
}

std::string_view withoutEscapedMark(std::string_view lookupText) {
    if (lookupText.size() >= 2 && lookupText[0] == '\\' && lookupText[1] == anagramMark)
        return lookupText.substr(1);
    return lookupText;
}
