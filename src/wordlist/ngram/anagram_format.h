// The anagram section of the n-gram index file: every key of the list filed under the hash of
// its letters in any order (anagram_letters.h), so that the words of a set of letters are found
// by reading one group of buckets, not the list. It starts at the header's anagramOffset and
// ends where the file ends. Every number is little-endian. Layout, in this order:
//
//   header      AnagramHeader
//   alphabet    every letter that occurs in a key, increasing: a uint32_t each
//   groups      one AnagramGroup a group of `bucketsPerGroup` buckets, in bucket order
//   buckets     each group's buckets one after another; a bucket is its number of keys (a
//               variable-length integer, ngram_codec.h), then for each key, in list order, the
//               low byte of its letters' hash and its first entry's ordinal (0-based) as the gap
//               from the key before in the bucket (from -1 for the first)
//
// A key's bucket is the top `bucketBits` bits of its letters' hash. The buckets hold each key
// once, under its first entry: its other entries follow it in the list. Keys whose letters
// merely share a bucket (and the byte) with the letters looked up are told apart by their
// records, so the section narrows and never decides.
#pragma once

#include <cstdint>

namespace ngram {

inline constexpr char anagramMagic[8] = {'T', 'V', 'A', 'N', 'A', 'G', 'R', 'M'};
inline constexpr int64_t bucketsPerGroup = 256;
inline constexpr uint32_t mostBucketBits = 32;

struct AnagramHeader {
    char magic[8];
    uint64_t keyCount;      // keys filed
    uint32_t bucketBits;    // 2^bucketBits buckets
    uint32_t alphabetCount; // letters in the alphabet
    uint64_t groupCount;
    uint64_t alphabetOffset; // from the start of the file, as every offset here
    uint64_t groupsOffset;
    uint64_t bucketsOffset;
    uint64_t bucketsBytes;
    uint64_t alphabetHash; // of the alphabet
    uint64_t groupsHash;   // of the group table
    uint64_t headerHash;   // of every byte of the header before this field
};
static_assert(sizeof(AnagramHeader) == 8 + 8 + 8 + 8 * 8);

struct AnagramGroup {
    uint64_t offset; // of its buckets; they end where the next group's begin
    uint32_t keys;   // keys in its buckets
    uint32_t hash;   // low half of the hash of its buckets' bytes
};
static_assert(sizeof(AnagramGroup) == 16);

} // namespace ngram
