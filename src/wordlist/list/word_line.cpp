// A word file's line as a list line: the word trimmed, checked for UTF-8, cut to the word field
// at a character boundary and placed from byte 15 behind its corpus code.
#include "wordlist/list/word_line.h"

#include <cstring>

#include "text/utf8.h"
#include "wordlist/list/line_layout.h"
#include "wordlist/list/records.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Whether the text is well-formed UTF-8 with no NUL byte: a NUL can be neither typed nor shown.
bool wellFormed(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++at;
            continue;
        }
        const Utf8Char character = utf8CharAt(text, at);
        if (!character.valid) return false;
        at += character.length;
    }
    return true;
}

// A line already in the layout, written as the layout's makers write it: a space after the code
// and before the word, so a plain word that happens to start with three capitals is not one.
bool alreadyListLine(std::string_view text) {
    return text.size() > wordStart && text.size() <= longestListLine && text[3] == ' ' &&
           text[wordStart - 1] == ' ' && isListLine(text);
}

} // namespace

bool isCorpusCode(std::string_view code) {
    return code.size() == 3 && isCapital(code[0]) && isCapital(code[1]) && isCapital(code[2]);
}

bool isListLine(std::string_view line) {
    return layoutProblem(line, int64_t(line.size())).empty();
}

WordLine formWordLine(std::string_view text, std::string_view code, char* out) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!wellFormed(text)) return {WordLineKind::notUtf8, 0};
    if (alreadyListLine(text)) {
        std::memcpy(out, text.data(), text.size());
        return {WordLineKind::listLine, text.size()};
    }
    size_t first = 0, end = text.size();
    while (first < end && isBlank(text[first]))
        ++first;
    while (end > first && isBlank(text[end - 1]))
        --end;
    if (first == end) return {WordLineKind::empty, 0};
    std::string_view word = text.substr(first, end - first);
    WordLineKind kind = WordLineKind::word;
    if (word.size() > wordLength) {
        kind = WordLineKind::cutWord;
        size_t cut = wordLength;
        // Back to the start of the character the field's end falls in.
        while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
            --cut;
        word = word.substr(0, cut);
        while (!word.empty() && isBlank(word.back()))
            word.remove_suffix(1);
    }
    std::memcpy(out, code.data(), 3);
    std::memset(out + 3, ' ', wordStart - 3);
    std::memcpy(out + wordStart, word.data(), word.size());
    return {kind, wordStart + word.size()};
}
