// The bitmaps a block of records or lines is matched with: bit i of word w stands for byte
// 64w + i of the block.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a needle is looked for: two of its bytes (the rarest in English words), each compared
// with bit 0x20 set when it is a letter, so either case of the record matches.
struct BlockProbe {
    int offset[2];
    uint8_t byte[2];
    uint8_t fold[2];
};

namespace block_bits {

// Bits for positions [from, to) of the group of 64 starting at `base`, one by one.
uint64_t markScalar(const uint8_t* data, size_t base, size_t from, size_t to, const BlockProbe& p);
// Bits for the first `groups` groups of 64 positions; every probe read stays in the block.
void markGroups(const uint8_t* data, size_t groups, const BlockProbe& p, uint64_t* bits);
// Bit i of bits[c] set where byte 64c + i is an LF; reads whole chunks of 64 bytes.
void markLineEnds(const uint8_t* data, size_t chunks, uint64_t* bits);
// The set bits of n words.
int64_t popcountWords(const uint64_t* words, size_t n);
// Whether the n bytes at p (n <= 31, 32 bytes readable) are all below 128.
bool asciiBytes(const char* p, int64_t n);
// The highest set bit in [low, end), or -1.
int64_t lastSetBit(const uint64_t* bits, int64_t low, int64_t end);
// The lowest set bit in [from, end), or -1.
int64_t firstSetBit(const uint64_t* bits, int64_t from, int64_t end);
// The set bits in [from, end).
int64_t setBitsIn(const uint64_t* bits, int64_t from, int64_t end);
// The position of the n-th (0-based) set bit at or after `from` in the first `words` words; -1
// when there are fewer.
int64_t nthSetBitFrom(const uint64_t* bits, int64_t words, int64_t from, int64_t n);

// Bits [from, from + n) of a bitmap (n <= 32), the word after from's readable.
inline uint64_t bitsAt(const uint64_t* bits, int64_t from, int64_t n) {
    const int64_t word = from / 64, shift = from % 64;
    uint64_t m = bits[word] >> shift;
    if (shift + n > 64) m |= bits[word + 1] << (64 - shift);
    return m & ((uint64_t(1) << n) - 1);
}

} // namespace block_bits
