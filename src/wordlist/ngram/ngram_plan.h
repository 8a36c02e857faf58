// Which grams of the n-gram index a pattern's matches must hold: the plan that decides whether
// the index can narrow the pattern at all, and which posting lists it reads if so.
#pragma once

#include <cstdint>
#include <vector>

#include "wordlist/pattern/pattern.h"

// What the pattern can be answered from.
struct NgramPlan {
    // The grams of its literal runs of two bytes or more but the prefix (the prefix's range,
    // which the index is asked about, holds only keys that have them), and its ending (its last
    // one to three bytes) when it ends in a literal byte.
    std::vector<uint32_t> codes;
    // Ways past a '#' (or a class) between literal bytes: a matching key holds all of the grams
    // of at least one way of a set (together with `codes`). The first '#' after a literal run of
    // two bytes or more, a '#' just before the literal bytes the pattern ends with, each of the
    // first two classes of few characters (a way for each of them) and those two together: each
    // set of ways is a choice of its own, the one with the fewest candidates is taken.
    using Ways = std::vector<std::vector<uint32_t>>;
    std::vector<Ways> expansions;
    int characters = -1;      // its length in characters, when fixed (no '*')
    bool lengthsOnly = false; // '#' alone: every entry of that length matches
    // Whether the index can narrow the pattern at all: else it is not even opened.
    bool usesIndex() const { return !codes.empty() || !expansions.empty() || characters >= 0; }
};
NgramPlan planNgramQuery(const Pattern& pattern);
