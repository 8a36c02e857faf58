// The bitmaps a block is matched with: where two probed bytes stand and where lines end, found
// 64 bytes at a time (AVX2 or SSE2 where the processor has them), and the set bits in a range.
#include "wordlist/pattern/block_bits.h"

#include <bit>
#include <cstring>

#include "wordlist/list/record_cutter.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARVOLIQUE_X86_SIMD 1
#endif

namespace block_bits {

using Probe = BlockProbe;

bool probeHits(const uint8_t* at, const Probe& p, int k) {
    return uint8_t(at[p.offset[k]] | p.fold[k]) == p.byte[k];
}

// Bits for positions [from, to) of the group starting at `base`, one by one.
uint64_t markScalar(const uint8_t* data, size_t base, size_t from, size_t to, const Probe& p) {
    uint64_t bits = 0;
    for (size_t i = from; i < to; ++i)
        if (probeHits(data + i, p, 0) && probeHits(data + i, p, 1))
            bits |= uint64_t(1) << (i - base);
    return bits;
}

#ifdef TARVOLIQUE_X86_SIMD
__attribute__((target("avx2"))) void markAvx2(const uint8_t* data, size_t groups, const Probe& p,
                                              uint64_t* bits) {
    const __m256i byte0 = _mm256_set1_epi8(char(p.byte[0])),
                  fold0 = _mm256_set1_epi8(char(p.fold[0]));
    const __m256i byte1 = _mm256_set1_epi8(char(p.byte[1])),
                  fold1 = _mm256_set1_epi8(char(p.fold[1]));
    const uint8_t* a = data + p.offset[0];
    const uint8_t* b = data + p.offset[1];
    for (size_t g = 0; g < groups; ++g) {
        uint64_t m = 0;
        for (int h = 0; h < 2; ++h) {
            const size_t at = g * 64 + size_t(h) * 32;
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
            const __m256i hit =
                _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, fold0), byte0),
                                 _mm256_cmpeq_epi8(_mm256_or_si256(y, fold1), byte1));
            m |= uint64_t(uint32_t(_mm256_movemask_epi8(hit))) << (32 * h);
        }
        bits[g] = m;
    }
}

void markSse2(const uint8_t* data, size_t groups, const Probe& p, uint64_t* bits) {
    const __m128i byte0 = _mm_set1_epi8(char(p.byte[0])), fold0 = _mm_set1_epi8(char(p.fold[0]));
    const __m128i byte1 = _mm_set1_epi8(char(p.byte[1])), fold1 = _mm_set1_epi8(char(p.fold[1]));
    const uint8_t* a = data + p.offset[0];
    const uint8_t* b = data + p.offset[1];
    for (size_t g = 0; g < groups; ++g) {
        uint64_t m = 0;
        for (int q = 0; q < 4; ++q) {
            const size_t at = g * 64 + size_t(q) * 16;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, fold0), byte0),
                                              _mm_cmpeq_epi8(_mm_or_si128(y, fold1), byte1));
            m |= uint64_t(uint32_t(_mm_movemask_epi8(hit))) << (16 * q);
        }
        bits[g] = m;
    }
}
#endif

#ifdef TARVOLIQUE_X86_SIMD
__attribute__((target("avx2"))) void markLineEndsAvx2(const uint8_t* data, size_t chunks,
                                                      uint64_t* bits) {
    const __m256i lf = _mm256_set1_epi8('\n');
    for (size_t c = 0; c < chunks; ++c) {
        const auto* at = reinterpret_cast<const __m256i*>(data + c * 64);
        const uint32_t low =
            uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), lf)));
        const uint32_t high =
            uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), lf)));
        bits[c] = uint64_t(low) | uint64_t(high) << 32;
    }
}

__attribute__((target("popcnt"))) int64_t popcountPopcnt(const uint64_t* words, size_t n) {
    int64_t total = 0;
    for (size_t w = 0; w < n; ++w)
        total += __builtin_popcountll(words[w]);
    return total;
}
#endif

// Bit i of bits[c] set where byte 64c + i is an LF; reads whole chunks of 64 bytes.
void markLineEnds(const uint8_t* data, size_t chunks, uint64_t* bits) {
#ifdef TARVOLIQUE_X86_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return markLineEndsAvx2(data, chunks, bits);
#endif
    for (size_t c = 0; c < chunks; ++c)
        bits[c] = record_cutter::lineEndsIn(reinterpret_cast<const char*>(data) + c * 64);
}

// The set bits of n words: the processor's instruction where it has one (the build does not
// assume it).
int64_t popcountWords(const uint64_t* words, size_t n) {
#ifdef TARVOLIQUE_X86_SIMD
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt) return popcountPopcnt(words, n);
#endif
    int64_t total = 0;
    for (size_t w = 0; w < n; ++w)
        total += std::popcount(words[w]);
    return total;
}

// Bits for the first `groups` groups of 64 positions; every probe read stays in the block.
void markGroups(const uint8_t* data, size_t groups, const Probe& p, uint64_t* bits) {
#ifdef TARVOLIQUE_X86_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        markAvx2(data, groups, p, bits);
    else
        markSse2(data, groups, p, bits);
#else
    for (size_t g = 0; g < groups; ++g)
        bits[g] = markScalar(data, g * 64, g * 64, g * 64 + 64, p);
#endif
}

// Whether the n bytes at p (n <= 31, 32 bytes readable) are all below 128.
bool asciiBytes(const char* p, int64_t n) {
    const uint32_t inReach = uint32_t((uint64_t(1) << n) - 1);
#ifdef TARVOLIQUE_X86_SIMD
    // The high bits of 32 bytes at once: a scan for a fixed length asks this of most lines.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint32_t set = uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
#else
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    uint32_t set = 0;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 8; ++b)
            set |= uint32_t((w[i] >> (8 * b + 7)) & 1) << (8 * i + b);
#endif
    return (set & inReach) == 0;
}

// The highest set bit in [low, end) of a bitmap, or -1.
int64_t lastSetBit(const uint64_t* bits, int64_t low, int64_t end) {
    if (end <= low) return -1;
    for (int64_t w = (end - 1) / 64; w >= 0 && w * 64 + 63 >= low; --w) {
        uint64_t m = bits[w];
        const int64_t top = end - w * 64; // bits below this one count
        if (top < 64) m &= (uint64_t(1) << top) - 1;
        if (m != 0) {
            const int64_t at = w * 64 + 63 - std::countl_zero(m);
            return at >= low ? at : -1;
        }
    }
    return -1;
}

// The lowest set bit in [from, end) of a bitmap, or -1.
int64_t firstSetBit(const uint64_t* bits, int64_t from, int64_t end) {
    for (int64_t w = from / 64; w * 64 < end; ++w) {
        uint64_t m = bits[w];
        if (w == from / 64) m &= ~uint64_t(0) << (from % 64);
        if (m != 0) {
            const int64_t at = w * 64 + std::countr_zero(m);
            return at < end ? at : -1;
        }
    }
    return -1;
}

// The set bits in [from, end) of a bitmap.
int64_t setBitsIn(const uint64_t* bits, int64_t from, int64_t end) {
    if (end <= from) return 0;
    const auto below = [](int64_t k) { return (uint64_t(1) << k) - 1; }; // k < 64
    const int64_t first = from / 64, last = end / 64;
    if (first == last) return std::popcount(bits[first] & ~below(from % 64) & below(end % 64));
    int64_t n = std::popcount(bits[first] & ~below(from % 64));
    n += popcountWords(bits + first + 1, size_t(last - first - 1));
    if (end % 64 != 0) n += std::popcount(bits[last] & below(end % 64));
    return n;
}

// The position of the n-th (0-based) set bit at or after `from` in the first `words` words of a
// bitmap; -1 when there are fewer.
int64_t nthSetBitFrom(const uint64_t* bits, int64_t words, int64_t from, int64_t n) {
    int64_t w = from / 64;
    if (w >= words) return -1;
    uint64_t m = bits[w] & (~uint64_t(0) << (from % 64));
    for (;;) {
        if (n < 8) {
            // A few bits on (the next line, or past a few): stepped over one by one.
            for (; m != 0; m &= m - 1, --n)
                if (n == 0) return w * 64 + std::countr_zero(m);
        } else {
            const int64_t c = std::popcount(m);
            if (n < c) {
                for (; n > 0; --n)
                    m &= m - 1;
                return w * 64 + std::countr_zero(m);
            }
            n -= c;
        }
        if (++w >= words) return -1;
        m = bits[w];
    }
}

} // namespace block_bits
