// The inner step of the index build: finding the line ends of 64 bytes at once and turning a line
// into its record sixteen bytes at a time. Both read fixed windows (`chunkBytes` from a chunk,
// `windowBytes` from a line's start) and a record is stored as `windowBytes` bytes, so callers
// keep that much readable behind their data and writable behind every record; bytes past the
// data only ever get masked out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wordlist/list/byte_mask.h"
#include "wordlist/list/records.h"

namespace record_cutter {

inline constexpr size_t windowBytes = 48;

inline constexpr size_t chunkBytes = 64;

// Bit i set where byte i of the 64 at `chunk` is an LF.
inline uint64_t lineEndsIn(const char* chunk) {
    return bytesEqualMask(chunk, '\n');
}

// The record of a line of `length` bytes (its CR already cut off), as formRecord makes it.
inline void cutRecord(const char* line, size_t length, char* record) {
#if defined(__SSE2__)
    // Bytes before the line's end come from the line; the rest from the padded terminator.
    static_assert(sizeof emptyRecord == windowBytes);
    alignas(16) static constexpr char position[windowBytes] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
        16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    const __m128i end = _mm_set1_epi8(char(std::min(length, windowBytes)));
    for (int k = 0; k < 3; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * k));
        const __m128i pad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(emptyRecord + 16 * k));
        const __m128i at = _mm_load_si128(reinterpret_cast<const __m128i*>(position + 16 * k));
        const __m128i fromLine = _mm_cmplt_epi8(at, end);
        const __m128i out =
            _mm_or_si128(_mm_and_si128(fromLine, bytes), _mm_andnot_si128(fromLine, pad));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(record + 16 * k), out);
    }
    if (length == size_t(lineWidth) + 1) record[lineWidth + 1] = '\r'; // CR kept, LF cut off
#else
    formRecord(std::string_view(line, std::min(length, windowBytes)), record);
#endif
}

} // namespace record_cutter
