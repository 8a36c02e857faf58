/*
 * Tests one word list line against the layout rule by rule and words the first broken rule as a
 * message, so each test can rely on those before it.
 */
#include "line_layout.h"

#include "output.h"

namespace index_tool {

namespace {

constexpr int64_t wordByte = 15; // 1-based
constexpr int64_t longestLine = 45;

bool isCodeLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string layoutProblem(std::string_view head, int64_t length) {
    // substr stops at the end of a short head, so the size test must come before code[2] is read.
    const std::string_view code = head.substr(0, 3);
    if (code.size() < 3 || !isCodeLetter(code[0]) || !isCodeLetter(code[1]) ||
        !isCodeLetter(code[2]))
        return "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, found " +
               quoted(code);
    if (length < wordByte)
        return "expected the word from byte 15, found a line of only " + std::to_string(length) +
               " bytes";
    if (head[size_t(wordByte - 1)] == ' ') {
        const size_t word = head.find_first_not_of(' ', size_t(wordByte - 1));
        // The index is 0-based: 44 is byte 45, the last a word may use, so a first non-space at 45
        // or later counts as only spaces.
        if (word == std::string_view::npos || word >= size_t(longestLine))
            return "expected the word from byte 15, found only spaces there";
        return "expected the word from byte 15, found a space there and the word at byte " +
               std::to_string(word + 1);
    }
    // Tested after the start of the word, so an overlong line with a blank byte 15 is told as a
    // misplaced word, not as too long.
    if (length > longestLine)
        return "expected at most 45 bytes (a word of at most 31 bytes from byte 15), found " +
               std::to_string(length) + " bytes";
    // No one can type a NUL: a word holding one can be neither found nor printed as a word.
    if (const size_t nul = head.find('\0'); nul != std::string_view::npos && int64_t(nul) < length)
        return "expected no NUL byte, found one at byte " + std::to_string(nul + 1);
    return {};
}

} // namespace index_tool
