// Telling an expression or an anagram from a word or a pattern by the text's first character,
// and taking a corpus suffix off its end.
#include "browse/view/lookup_query.h"

#include <algorithm>
#include <vector>

#include "browse/view/anagram_mark.h"
#include "wordlist/list/ascii_case.h"
#include "wordlist/list/corpus_legend.h"

namespace {

// The codes of a suffix such as "ahd,oed": each known to the legend (compared in capitals);
// false when any is not.
bool readCorpusCodes(std::string_view text, std::vector<uint32_t>& corpora) {
    for (size_t at = 0; at <= text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        std::string code(text.substr(at, comma - at));
        if (code.size() != 3) return false;
        for (char& c : code)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (corpusNameFor(code).empty()) return false;
        corpora.push_back(corpusCodeOf(code.data()));
        at = comma + 1;
    }
    return true;
}

// Where the text's last '@' stands that no backslash makes literal; npos when none does.
size_t suffixMark(std::string_view text) {
    size_t mark = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '@')
            mark = i;
    }
    return mark;
}

} // namespace

LookupQuery readLookupText(std::string_view lookupText) {
    LookupQuery q;
    if (!lookupText.empty() && lookupText.front() == regexMark) {
        q.kind = LookupQuery::Kind::regex;
        q.text = lookupText.substr(1);
        q.match.syntax = PatternSyntax::regex;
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
    const size_t mark = suffixMark(lookupText);
    if (mark != std::string_view::npos &&
        readCorpusCodes(lookupText.substr(mark + 1), q.match.corpora))
        lookupText = lookupText.substr(0, mark);
    else
        q.match.corpora.clear();
    if (isPattern(lookupText) || !q.match.corpora.empty()) {
        q.kind = LookupQuery::Kind::pattern;
        q.text = lookupText.empty() ? "*" : std::string(lookupText); // "@AHD": all its entries
    } else {
        q.text = literalWord(lookupText);
    }
    return q;
}

std::string lookupTextOf(std::string_view typed) {
    if (!typed.empty() && typed.front() == regexMark) return std::string(typed);
    return asciiLowerCase(typed);
}
