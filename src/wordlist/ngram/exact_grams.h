// Patterns whose matches are the entries of gram lists themselves, so that their answer, and
// their count, reads no record: "*ab*" (a key holds "ab"), "c*ing" (within the range of "c", a
// key ends with "ing"), "*a#e" (a key ends with "a", one character and "e"). Only bytes below
// 128 count as such literals: they are characters of their own wherever they stand in a key.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "wordlist/pattern/pattern.h"

struct ExactGrams {
    // Every entry of each of these lists matches (within the prefix's range); so does nothing
    // else but what the ways below give.
    std::vector<uint32_t> exact;
    // Ways whose candidates (the entries in all of a way's lists) are matched against their
    // records: the rare keys a character of several bytes puts in the answer.
    std::vector<std::vector<uint32_t>> verified;
};

// None when the pattern is not of such a form: a regular expression never is, nor a pattern
// compared case-sensitively or kept to some corpora.
std::optional<ExactGrams> exactGrams(const Pattern& pattern);
