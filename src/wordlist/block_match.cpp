/*
 * Sieves a block of records before matching any in full. The constructor picks two probe bytes of
 * the needle; match marks each position where both fit as a bit in candidates_, ignoring record
 * borders, then walks the set bits upwards, drops those where the needle would leave the word
 * field, and lets the pattern decide on the record. The SIMD and scalar markers must set the same
 * bits, since the processor and the block's length decide which runs. match overwrites
 * candidates_, so threads cannot share a matcher.
 */
#include "wordlist/block_match.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARVOLIQUE_X86_SIMD 1
#endif

namespace {

constexpr int recordBytes = 47;
constexpr int wordStart = 14; // byte 15, 0-based
constexpr int wordEnd = 45;   // one past byte 45

bool isLower(uint8_t b) {
    return b >= 'a' && b <= 'z';
}

// How often a byte turns up in the word fields of a list (per 10,000 bytes): English letter
// frequencies, the padding spaces far above them, everything else rare.
int commonness(uint8_t b) {
    static constexpr int letters[26] = {817, 149, 278, 425, 1270, 223, 202, 609, 697,
                                        15,  77,  403, 241, 675,  751, 193, 10,  599,
                                        633, 906, 276, 98,  236,  15,  197, 7};
    if (isLower(b)) return letters[b - 'a'];
    if (b == ' ') return 100000;
    // Ranks digits and other bytes as rarer than every letter but j, q, x and z, so "a7" is probed
    // by the 7 first.
    return 20;
}

using Probe = BlockMatcher::Probe;

// With fold 0x20, 'E' (0x45) becomes 0x65 and equals 'e'; with fold 0 the byte must be equal as it
// stands.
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
// Compiled for AVX2 whatever the rest of the build targets, so it may run only after the processor
// check in markGroups.
__attribute__((target("avx2"))) void markAvx2(const uint8_t* data, size_t groups, const Probe& p,
                                              uint64_t* bits) {
    const __m256i byte0 = _mm256_set1_epi8(char(p.byte[0])),
                  fold0 = _mm256_set1_epi8(char(p.fold[0]));
    const __m256i byte1 = _mm256_set1_epi8(char(p.byte[1])),
                  fold1 = _mm256_set1_epi8(char(p.fold[1]));
    // Moving each pointer on by its probe's offset lines both bytes up on the needle's start: bit
    // i means a needle could begin at i.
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
            // The cast to uint32_t stops a hit in byte 31 from sign-extending into the upper half.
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

} // namespace

BlockMatcher::BlockMatcher(const Pattern& pattern) : pattern_(pattern) {
    const std::string_view needle = pattern.needle();
    needleLength_ = int(needle.size());
    // An empty or overlong needle leaves the probe at zeros; match returns before using it in both
    // cases.
    if (needle.empty() || needle.size() > size_t(wordEnd - wordStart)) return;
    // The two rarest bytes of the needle (the same one twice for a one-byte needle).
    std::vector<int> order(needle.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // For "the" the ranks 906, 609 and 1270 give the order 1, 0, 2, so h and t are probed and e is
    // not.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return commonness(uint8_t(needle[size_t(x)])) < commonness(uint8_t(needle[size_t(y)]));
    });
    for (int k = 0; k < 2; ++k) {
        const int at = order[std::min<size_t>(size_t(k), order.size() - 1)];
        const uint8_t b = uint8_t(needle[size_t(at)]);
        probe_.offset[k] = at;
        probe_.byte[k] = b;
        probe_.fold[k] = isLower(b) ? 0x20 : 0;
    }
}

void BlockMatcher::match(const char* records, int64_t count, EntryNumber firstEntry,
                         std::vector<EntryRun>& runs) {
    if (count <= 0) return;
    if (needleLength_ == 0) {
        for (int64_t r = 0; r < count; ++r)
            if (pattern_.matchesRecord(records + r * recordBytes))
                appendEntry(runs, firstEntry + r);
        return;
    }
    // A needle longer than the word field is in no key.
    if (needleLength_ > wordEnd - wordStart) return;

    const auto* data = reinterpret_cast<const uint8_t*>(records);
    const size_t size = size_t(count) * recordBytes;
    const size_t reach = size_t(std::max(probe_.offset[0], probe_.offset[1]));
    // Positions i with i + reach < size can be probed; the whole groups of them go to SIMD.
    const size_t probed = size > reach ? size - reach : 0;
    // Two records and a reach of 3 give 94 - 3 = 91 positions: one group of 64 and a scalar tail
    // of 27.
    const size_t groups = probed / 64;
    // resize keeps old bits, but every slot is overwritten below, the extra one by the tail even
    // when that is empty.
    candidates_.resize(groups + 1);
    markGroups(data, groups, probe_, candidates_.data());
    candidates_[groups] = markScalar(data, groups * 64, groups * 64, probed, probe_);

    int64_t lastRecord = -1;
    for (size_t g = 0; g <= groups; ++g) {
        for (uint64_t bits = candidates_[g]; bits != 0; bits &= bits - 1) {
            // Bit 0 of group 1 is position 64: record 1, offset 17.
            const size_t i = g * 64 + size_t(std::countr_zero(bits));
            const int64_t r = int64_t(i / recordBytes);
            // One full match settles a record; further hits must not append it twice.
            if (r <= lastRecord) continue;
            const int offset = int(i - size_t(r) * recordBytes);
            // A hit outside the word field, or one running past its end, is dropped before
            // lastRecord is set, so a later hit in the same record still counts.
            if (offset < wordStart || offset + needleLength_ > wordEnd) continue;
            lastRecord = r;
            if (pattern_.matchesRecord(records + r * recordBytes))
                appendEntry(runs, firstEntry + r);
        }
    }
}
