// The letters of a word as anagrams count them, and what a rack of letters asks for: every
// character of the key is one letter (A-Z already lower-cased in a key; any other UTF-8
// character stands for itself, and a byte that forms no character for itself too), so two words
// are anagrams when their keys hold the same characters as often.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace anagram {

// A letter: its code point, or strayByte + the byte for a byte that forms no character (so that
// a stray 0xE9 is not taken for U+00E9).
using Letter = uint32_t;
inline constexpr Letter strayByte = 0x110000;
inline constexpr int maxLetters = 31; // a key has at most 31 bytes

// The letters of the key's `length` bytes, sorted, into out (room for maxLetters); gives their
// number. `ascii`: no byte above 127 (the letters are then the bytes).
int sortedLetters(const uint8_t* key, int length, bool ascii, Letter* out);

// The hash the index files a set of letters under, whatever their order: the sum of each
// letter's own hash, mixed. (Sets of letters that share it are told apart by the records.)
uint64_t letterHash(Letter letter);
inline uint64_t lettersHashOfSum(uint64_t sum, int count) {
    uint64_t h = sum + uint64_t(count) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}
inline uint64_t lettersHash(const Letter* letters, int count) {
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += letterHash(letters[i]);
    return lettersHashOfSum(sum, count);
}
// The letters of a key (`length` bytes, folded; `ascii`: no byte above 127), unsorted, into out
// (room for maxLetters); gives their number.
int lettersOfKey(const uint8_t* key, int length, bool ascii, Letter* out);

// What LETTERS asks for: the letters (A-Z lower-cased, sorted), the blanks ('#', each any one
// letter; "\#" is the letter '#' and "\\" a backslash), and whether a word may use only some
// of them (a rack) or must use them all.
struct Rack {
    std::vector<Letter> letters;
    int blanks = 0;
    bool within = false;
    // Letters a matching word may have at the most.
    int most() const { return int(letters.size()) + blanks; }
};
Rack parseRack(std::string_view text, bool within);

// Whether a key of these sorted letters answers the rack: all of them (every letter of the
// rack used, each blank for one more letter), or with `within` some of them (at least one
// letter, each letter of the key one of the rack's not used yet, or a blank).
bool answers(const Rack& rack, const Letter* letters, int count);

} // namespace anagram
