// The n-gram index file: beside the line index, the list's keys by the byte pairs and byte
// triples they contain and by their length in characters (posting lists of entry ordinals).
// Every number is little-endian. Layout, in this order:
//
//   header          NgramHeader, `headerBytes` bytes
//   directory       one NgramDirectoryEntry a gram that occurs, in increasing code order
//   fences          one NgramFence a page of `directoryPage` directory entries
//   postings        every stored gram's posting list, encoded (ngram_codec.h), one after another
//   anagrams        the keys by their letters in any order (anagram_format.h)
//
// A key length is a gram of its own (lengthCode): the entries of keys of that many characters,
// so that a pattern of fixed length reads only its length's list. So are a key's last byte, last
// two and last three bytes (endingCode): the candidates of a pattern that ends in literal bytes
// ('*ique') are then nearly its matches. Lengths are always stored; any other gram in more than
// `commonLimit` entries has no list (its directory entry says so): a query gains nothing from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ngram {

inline constexpr char magic[8] = {'T', 'V', 'N', 'G', 'R', 'A', 'M', 'S'};
inline constexpr uint32_t version = 4;
inline constexpr int64_t directoryPage = 64; // directory entries a fence covers
inline constexpr int maxKeyCharacters = 31;

// A gram's code: its length (2 or 3) in the top byte, then its bytes, first byte highest; a key
// length's: 1 in the top byte, then the length; a key's ending of 1 to 3 bytes: 3 + its length
// in the top byte, then its bytes.
inline constexpr uint32_t lengthCode(int characters) {
    return uint32_t(1) << 24 | uint32_t(characters);
}
inline constexpr bool isLengthCode(uint32_t code) {
    return code >> 24 == 1;
}
inline uint32_t bigramCode(uint8_t a, uint8_t b) {
    return uint32_t(2) << 24 | uint32_t(a) << 8 | b;
}
inline uint32_t trigramCode(uint8_t a, uint8_t b, uint8_t c) {
    return uint32_t(3) << 24 | uint32_t(a) << 16 | uint32_t(b) << 8 | c;
}
// The last `length` (1 to 3) bytes of a key.
inline uint32_t endingCode(const uint8_t* bytes, int length) {
    uint32_t code = uint32_t(3 + length) << 24;
    for (int i = 0; i < length; ++i)
        code |= uint32_t(bytes[i]) << (8 * (length - 1 - i));
    return code;
}
inline constexpr bool isEndingCode(uint32_t code) {
    return code >> 24 >= 4 && code >> 24 <= 6;
}

struct NgramHeader {
    char magic[8];
    uint32_t version;
    uint32_t headerBytes;
    uint64_t entryCount;     // entries of the line index it was built from
    uint64_t listBytes;      // size of the word list it was built from
    uint64_t postingsOffset; // the posting lists
    uint64_t postingsBytes;
    uint64_t directoryOffset;
    uint64_t gramCount; // directory entries
    uint64_t fenceOffset;
    uint64_t fileBytes;                          // the whole file
    uint64_t commonLimit;                        // a gram in more keys than this has no list
    uint64_t lengthCounts[maxKeyCharacters + 1]; // entries of each key length
    uint64_t anagramOffset;                      // the anagram section, after the postings
    uint64_t anagramBytes;
    uint64_t sectionsHash; // of the fences
    uint64_t headerHash;   // of every byte of the header before this field
};
static_assert(sizeof(NgramHeader) == 16 + 9 * 8 + 32 * 8 + 2 * 8 + 16);

struct NgramDirectoryEntry {
    uint32_t code;
    uint32_t flags;  // bit 0: common, no list stored
    uint64_t count;  // keys that hold the gram
    uint64_t offset; // of its list, from the start of the file
    uint32_t bytes;  // of its list
    uint32_t hash;   // low half of the list's hash
};
static_assert(sizeof(NgramDirectoryEntry) == 32);
inline constexpr uint32_t commonFlag = 1;

struct NgramFence {
    uint32_t firstCode; // of the page's first entry
    uint32_t reserved;
    uint64_t pageHash; // of the page's entries
};
static_assert(sizeof(NgramFence) == 16);

// A fast 64-bit hash for finding damage (not for security), taken over bytes that may come in
// pieces of any size: eight bytes a step, multiplied and folded.
class StreamHash {
  public:
    void update(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        total_ += size;
        while (size > 0 && held_ > 0) {
            word_[held_++] = *p++;
            --size;
            if (held_ == 8) {
                step(word_);
                held_ = 0;
            }
        }
        for (; size >= 8; p += 8, size -= 8)
            step(p);
        if (size > 0) { // fewer than 8 bytes, and nothing held before them
            std::memcpy(word_, p, size);
            held_ = size;
        }
    }
    uint64_t digest() const {
        uint64_t tail = 0;
        std::memcpy(&tail, word_, held_);
        uint64_t h = h_ ^ (tail * 0x87C37B91114253D5ull);
        h += total_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

  private:
    void step(const unsigned char* bytes) {
        uint64_t w;
        std::memcpy(&w, bytes, 8);
        h_ = (h_ ^ (w * 0x87C37B91114253D5ull)) * 0x4CF5AD432745937Full;
        h_ = (h_ << 31) | (h_ >> 33);
    }
    uint64_t h_ = 0x9E3779B97F4A7C15ull;
    uint64_t total_ = 0;
    unsigned char word_[8] = {};
    size_t held_ = 0;
};

inline uint64_t hashBytes(const void* data, size_t size) {
    StreamHash h;
    h.update(data, size);
    return h.digest();
}

} // namespace ngram
