// The anagram section of an n-gram index open for queries (anagram_format.h). Opening reads and
// checks its header, alphabet and group table; a group of buckets is checked against its hash
// when it is read. Damage is told through the n-gram index's problem(), as its other parts'.
#pragma once

#include <cstdint>
#include <vector>

#include "wordlist/ngram/anagram_format.h"
#include "wordlist/ngram/anagram_letters.h"
#include "wordlist/ngram/ngram_index.h"

class AnagramIndex {
  public:
    // False when the section is damaged (index.problem() says how).
    bool open(NgramIndex& index);
    // Every letter that occurs in a key of the list, increasing.
    const std::vector<anagram::Letter>& alphabet() const { return alphabet_; }
    // The first entries (0-based, increasing, each once) of the keys filed under any of these
    // letters' hashes, and of a few others that share a bucket and a byte with one of them.
    // False when a group read is damaged.
    bool candidates(std::vector<uint64_t> hashes, std::vector<int64_t>& entries);
    // Reads every group and checks it; false at the first damaged one.
    bool checkEveryGroup();

  private:
    NgramIndex* index_ = nullptr;
    ngram::AnagramHeader header_{};
    std::vector<anagram::Letter> alphabet_;
    std::vector<ngram::AnagramGroup> groups_;
};
