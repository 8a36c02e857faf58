// Finding one byte value among 64 bytes at once, as a bit mask: the line ends of a block of the
// word list.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit i set where byte i of the 64 at `p` is `b`.
inline uint64_t bytesEqualMask(const void* p, uint8_t b) {
    const auto* bytes = static_cast<const uint8_t*>(p);
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(char(b));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, want)))) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (size_t i = 0; i < 64; ++i)
        mask |= uint64_t(bytes[i] == b) << i;
    return mask;
#endif
}
