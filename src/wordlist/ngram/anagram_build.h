// The n-gram build's anagram stage: while a part of the line index is read, the first entry of
// each key is noted with the hash of its letters (a bounded number in memory, sorted runs of them
// past that in the scratch file); once every part is read, the runs are merged into the anagram
// section (anagram_format.h), bucket by bucket.
//
// Threads: a collector belongs to its part's thread while the part is read (it writes only at
// the places `reserve` gives it in the scratch file); the section is written on the caller's
// thread after every part has been joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wordlist/ngram/anagram_letters.h"

namespace ngram::building {

class AnagramCollector {
  public:
    // One key's first entry, by the top half of its letters' hash and then by entry.
    struct Item {
        uint32_t hash; // the top 32 bits of the letters' hash
        uint32_t low;  // its low byte, which the section keeps
        int64_t entry; // 0-based
        bool operator<(const Item& o) const {
            return hash != o.hash ? hash < o.hash : entry < o.entry;
        }
    };
    // Room of `bytes` in the scratch file: where it begins.
    using Reserve = std::function<int64_t(int64_t bytes)>;

    // At most `heldItems` items in memory (at least 16), for a part of `entries` entries.
    AnagramCollector(int scratchFd, Reserve reserve, int64_t heldItems, int64_t entries);

    // A key (`length` bytes, folded; `ascii`: no byte above 127) whose first entry is `entry`.
    // Empty, or why the scratch file could not take the items held.
    std::string add(const uint8_t* key, int length, bool ascii, int64_t entry);
    // After the last key: the items held sorted, as the last run.
    void finish();

    const std::vector<std::pair<int64_t, int64_t>>& runs() const { return runs_; } // scratch
    const std::vector<Item>& held() const { return held_; }
    int64_t keys() const { return keys_; }
    // Letters met: bit i of `asciiLetters` for letter i < 128, and the others.
    uint64_t asciiLetters[2] = {};
    std::unordered_set<anagram::Letter> otherLetters;

  private:
    std::string spill();
    int scratchFd_;
    Reserve reserve_;
    size_t heldItems_;
    std::vector<Item> held_, sorting_;              // sorting_: the radix sort's other half
    std::vector<std::pair<int64_t, int64_t>> runs_; // (from, to) in the scratch file
    int64_t keys_ = 0;
};

// Writes the anagram section of the parts' collectors at `offset` of `outFd`, reading their
// runs from `scratchFd`; gives its bytes in `bytes`. Empty, or why not ("cancelled" when
// `cancel` was set).
std::string writeAnagramSection(int outFd, int64_t offset,
                                const std::vector<const AnagramCollector*>& parts, int scratchFd,
                                const std::atomic<bool>* cancel, int64_t& bytes);

} // namespace ngram::building
