// The order of a word list's lines by key, as the jump search relies on it: the build compares
// each record's key with the one before it, and tells the first line out of order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wordlist/list/records.h"

// The first line whose key is below the key of the line before it; line 0 when none is.
struct KeyOrderBreak {
    int64_t line = 0; // 1-based
    std::string keyBefore, key;
    bool found() const { return line > 0; }
};

// "line N: expected a key from 'BEFORE' (line N-1) on, found 'KEY'", the words of
// tarvolique-index check; `keepUtf8` as quotedBytes takes it.
std::string keyOrderProblem(const KeyOrderBreak& order, bool keepUtf8 = false);

// The warning a build gives for it, "LIST: " before it when `listShown` is not empty: the problem
// and what a lookup in such a list does.
std::string keyOrderWarning(const KeyOrderBreak& order, const std::string& listShown,
                            bool keepUtf8 = false);

namespace key_order_detail {

inline uint8_t folded(char c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : uint8_t(c);
}

// Whether the word field holds only spaces from `at` on: the key ended before it.
inline bool spacesFrom(const char* word, size_t at) {
    for (; at < wordLength; ++at)
        if (word[at] != ' ') return false;
    return true;
}

} // namespace key_order_detail

// compareKeys(entryKey(a), entryKey(b)) for two 47-byte records, without forming the keys:
// bytes 15 to 45, trailing spaces cut, A-Z lower-cased, compared as unsigned bytes. Inline: the
// build calls it for every line.
inline int compareRecordKeys(const char* a, const char* b) {
    using namespace key_order_detail;
    const char* const wa = a + wordStart;
    const char* const wb = b + wordStart;
#if defined(__SSE2__)
    // The bytes that differ and the spaces, of the word's 31 bytes, as bit masks.
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wa));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wa + 16));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + 16));
    const uint32_t word = (uint32_t(1) << wordLength) - 1;
    const auto mask = [](__m128i low, __m128i high) {
        return uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
    };
    uint32_t differ = ~mask(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1)) & word;
    if (differ == 0) return 0;
    const __m128i space = _mm_set1_epi8(' ');
    const uint32_t spacesA = mask(_mm_cmpeq_epi8(a0, space), _mm_cmpeq_epi8(a1, space)) & word;
    const uint32_t spacesB = mask(_mm_cmpeq_epi8(b0, space), _mm_cmpeq_epi8(b1, space)) & word;
    while (differ != 0) {
        const int i = std::countr_zero(differ);
        differ &= differ - 1;
        const uint8_t ca = folded(wa[i]), cb = folded(wb[i]);
        if (ca == cb) continue; // the same letter in another case
        // A key that ends here (trailing spaces cut) is a prefix of the other one.
        if (ca == ' ' && spacesA >> i == word >> i) return -1;
        if (cb == ' ' && spacesB >> i == word >> i) return 1;
        return ca < cb ? -1 : 1;
    }
    return 0;
#else
    size_t at = 0;
    while (at < wordLength) {
        // Equal bytes are equal folded: skip them eight at a time (sorted neighbours share most).
        if (at + 8 <= wordLength) {
            uint64_t x, y;
            std::memcpy(&x, wa + at, 8);
            std::memcpy(&y, wb + at, 8);
            if (x == y) {
                at += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                at += size_t(std::countr_zero(x ^ y)) / 8; // the first byte that differs
            else
                while (wa[at] == wb[at])
                    ++at;
        } else if (wa[at] == wb[at]) {
            ++at;
            continue;
        }
        const uint8_t ca = folded(wa[at]), cb = folded(wb[at]);
        if (ca != cb) {
            // A key that ends here (trailing spaces cut) is a prefix of the other one.
            if (ca == ' ' && spacesFrom(wa, at)) return -1;
            if (cb == ' ' && spacesFrom(wb, at)) return 1;
            return ca < cb ? -1 : 1;
        }
        ++at; // the same letter in another case
    }
    return 0;
#endif
}
