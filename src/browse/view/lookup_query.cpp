// Telling an expression or an anagram from a word or a pattern by the text's first character.
#include "browse/view/lookup_query.h"

#include "browse/view/anagram_mark.h"
#include "wordlist/list/ascii_case.h"
#include "wordlist/pattern/pattern.h"

LookupQuery readLookupText(std::string_view lookupText) {
    LookupQuery q;
    if (!lookupText.empty() && lookupText.front() == regexMark) {
        q.kind = LookupQuery::Kind::regex;
        q.text = lookupText.substr(1);
        return q;
    }
    if (const std::optional<std::string_view> letters = anagramLetters(lookupText)) {
        q.kind = LookupQuery::Kind::anagram;
        q.text = *letters;
        return q;
    }
    if (lookupText.size() >= 2 && lookupText[0] == '\\' && lookupText[1] == regexMark)
        lookupText.remove_prefix(1);
    else
        lookupText = withoutEscapedMark(lookupText);
    q.text = lookupText;
    q.kind = isPattern(q.text) ? LookupQuery::Kind::pattern : LookupQuery::Kind::word;
    return q;
}

std::string lookupTextOf(std::string_view typed) {
    if (!typed.empty() && typed.front() == regexMark) return std::string(typed);
    return asciiLowerCase(typed);
}
