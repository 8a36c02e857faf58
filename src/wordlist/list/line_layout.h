// The layout the viewer reads a word list line in: a three-letter corpus code in bytes 1-3,
// bytes 4-14 free (shown, never read), the word from byte 15, at most 45 bytes in all (a word
// of at most 31 bytes). A build looks at the list's first lines and warns when they are not in
// it (a file that is no word list would still give 47 bytes of index for each of its lines);
// tarvolique-index check holds every line to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What keeps a line from that layout, as "expected ..., found ..."; empty when it fits.
// `head` holds the line's first bytes (at least 47 of a longer line), `length` its length. With
// `keepUtf8` the bytes quoted keep their characters beyond ASCII (quoted_bytes.h).
std::string layoutProblem(std::string_view head, int64_t length, bool keepUtf8 = false);

// How many of the first lines a build looks at, and how much of the list it reads for them: a
// list without line ends is not read twice.
inline constexpr int firstLinesLookedAt = 10;
inline constexpr int64_t firstBytesLookedAt = int64_t(1) << 20;

// The first lines of a list held to the layout.
struct FirstLinesLayout {
    int looked = 0;                // lines looked at
    int wrong = 0;                 // of those, lines not in the layout
    std::vector<std::string> told; // the first few problems, "line N: PROBLEM: 'HEAD'"
};

// Reads the first lines of the list at `path` (a regular file, opened without waiting) and
// holds them to the layout. Nothing is looked at when the list cannot be read: the build that
// follows says why.
FirstLinesLayout lookAtFirstLines(const std::string& path, bool keepUtf8 = false);

// The warnings a build gives for them: each problem told, "LIST: " before it when `listShown` is
// not empty, then what the build does about it. None when every line looked at is in the layout.
std::vector<std::string> layoutWarnings(const FirstLinesLayout& layout,
                                        const std::string& listShown);
