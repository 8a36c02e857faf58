// One line of a word file made a word list line: a plain word put under a corpus code in the
// viewer's layout (the code, spaces up to byte 14, the word from byte 15), or a line that is
// already a list line kept as it is.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes a list line holds at most, and the room a formed line needs.
inline constexpr size_t longestListLine = 45;

enum class WordLineKind {
    word,     // a plain word, formed under the code
    cutWord,  // a plain word longer than the word field, cut at a character boundary
    listLine, // a line already in the layout, kept as it is
    empty,    // nothing but spaces and tabs: skipped
    notUtf8,  // bytes that are not UTF-8, or a NUL byte: skipped
};

struct WordLine {
    WordLineKind kind;
    size_t length; // bytes of the line formed in `out` (0 when skipped)
};

// Whether `code` is a corpus code as the layout takes it: three capitals A-Z.
bool isCorpusCode(std::string_view code);

// Forms the list line of one line of a word file (`text`: its bytes before the LF; a CR before
// the LF is dropped here) under `code` (three capitals) into `out`, which has room for
// longestListLine bytes. The word is the text without the spaces and tabs around it. A text that
// is already a list line (a corpus code, a space, bytes 5-13 as they are, a space, the word from
// byte 15, at most 45 bytes in all) is kept as it is, its own code with it.
WordLine formWordLine(std::string_view text, std::string_view code, char* out);

// Whether a line of an existing word list can be taken into a new one as it is: in the layout
// (line_layout.h's rule).
bool isListLine(std::string_view line);
