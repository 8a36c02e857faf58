// Holding a line, and a list's first lines, to the word list's layout.
#include "wordlist/list/line_layout.h"

#include <algorithm>
#include <memory>

#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "text/quoted_bytes.h"

namespace {

constexpr int64_t wordByte = 15; // 1-based
constexpr int64_t longestLine = 45;
// Problems told one by one; the rest are counted.
constexpr size_t problemsTold = 3;
// Bytes of a line shown with its problem.
constexpr size_t headShown = 45;

bool isCodeLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string layoutProblem(std::string_view head, int64_t length, bool keepUtf8) {
    const std::string_view code = head.substr(0, 3);
    if (code.size() < 3 || !isCodeLetter(code[0]) || !isCodeLetter(code[1]) ||
        !isCodeLetter(code[2]))
        return "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, found " +
               quotedBytes(code, 64, keepUtf8);
    if (length < wordByte)
        return "expected the word from byte 15, found a line of only " + std::to_string(length) +
               " bytes";
    if (head[size_t(wordByte - 1)] == ' ') {
        const size_t word = head.find_first_not_of(' ', size_t(wordByte - 1));
        if (word == std::string_view::npos || word >= size_t(longestLine))
            return "expected the word from byte 15, found only spaces there";
        return "expected the word from byte 15, found a space there and the word at byte " +
               std::to_string(word + 1);
    }
    if (length > longestLine)
        return "expected at most 45 bytes (a word of at most 31 bytes from byte 15), found " +
               std::to_string(length) + " bytes";
    // No one can type a NUL: a word holding one can be neither found nor printed as a word.
    if (const size_t nul = head.find('\0'); nul != std::string_view::npos && int64_t(nul) < length)
        return "expected no NUL byte, found one at byte " + std::to_string(nul + 1);
    return {};
}

FirstLinesLayout lookAtFirstLines(const std::string& path, bool keepUtf8) {
    FirstLinesLayout layout;
    std::string why;
    const FileDescriptor fd = openRegularFile(path, why);
    if (!fd.isOpen()) return layout;
    // One byte past the bytes looked at tells a line cut there from a last line without LF.
    const auto bytes = std::make_unique_for_overwrite<char[]>(size_t(firstBytesLookedAt) + 1);
    const int64_t read = readFully(fd.get(), bytes.get(), size_t(firstBytesLookedAt) + 1, 0);
    if (read <= 0) return layout;
    const std::string_view text(bytes.get(), size_t(std::min(read, firstBytesLookedAt)));
    const bool more = read > firstBytesLookedAt;
    const auto tell = [&](std::string problem) {
        ++layout.wrong;
        if (layout.told.size() < problemsTold)
            layout.told.push_back("line " + std::to_string(layout.looked) + ": " +
                                  std::move(problem));
    };
    // Lines as a build cuts them: at LF, a CR before it dropped, a last line without LF.
    for (size_t start = 0; start < text.size() && layout.looked < firstLinesLookedAt;) {
        const size_t lf = text.find('\n', start);
        ++layout.looked;
        if (lf == std::string_view::npos && more) {
            tell("longer than " + std::to_string(firstBytesLookedAt) + " bytes");
            break;
        }
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string problem = layoutProblem(line, int64_t(line.size()), keepUtf8);
        if (!problem.empty())
            tell(problem + ": " + quotedBytes(line.substr(0, headShown + 1), headShown, keepUtf8));
        start = end + 1;
    }
    return layout;
}

std::vector<std::string> layoutWarnings(const FirstLinesLayout& layout,
                                        const std::string& listShown) {
    std::vector<std::string> warnings;
    if (layout.wrong == 0) return warnings;
    for (const std::string& problem : layout.told)
        warnings.push_back(listShown.empty() ? problem : listShown + ": " + problem);
    warnings.push_back(std::to_string(layout.wrong) + " of the first " +
                       std::to_string(layout.looked) +
                       " lines are not in the viewer's layout; the index is built anyway, 47 "
                       "bytes for each line (see: tarvolique-index check)");
    return warnings;
}
