// Answering a pattern from the n-gram index instead of reading the whole list. Keys that match
// hold every byte pair and triple of the pattern's literal runs, and end with the last bytes of
// a pattern that ends in literal bytes, so the entries in all of those posting lists are the
// candidates; a pattern without such grams but of fixed length takes the entries of that length
// in characters from that length's list. Candidates are then matched against their records with
// the scan's own matcher, so the answer is exact: the index only narrows what is read. A pattern
// of '#' alone is answered by its length's list. The index is used only while reading its lists
// and the candidates' records costs less than the scan would (see answerFromNgrams).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "wordlist/ngram/ngram_index.h"
#include "wordlist/pattern/match_set.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/pattern/prefix_range.h"

// What the pattern can be answered from.
struct NgramPlan {
    // The grams of its literal runs of two bytes or more but the prefix (the prefix's range,
    // which the index is asked about, holds only keys that have them), and its ending (its last
    // one to three bytes) when it ends in a literal byte.
    std::vector<uint32_t> codes;
    // Ways past a '#' between literal bytes: a matching key holds all of the grams of at least
    // one way of a set (together with `codes`). The first '#' after a literal run of two bytes
    // or more, and a '#' just before the literal bytes the pattern ends with: each set of ways
    // is a choice of its own, the one with the fewest candidates is taken.
    using Ways = std::vector<std::vector<uint32_t>>;
    std::vector<Ways> expansions;
    int characters = -1;      // its length in characters, when fixed (no '*')
    bool lengthsOnly = false; // '#' alone: every key of that length matches
    // Whether the index can narrow the pattern at all: else it is not even opened.
    bool usesIndex() const { return !codes.empty() || !expansions.empty() || characters >= 0; }
};
NgramPlan planNgramQuery(const Pattern& pattern);

enum class NgramOutcome {
    answered,    // every match in the range was handed over
    notAnswered, // the index does not help this pattern (nothing was handed over): scan
    damaged,     // the index turned out damaged (index.problem() says how): drop what was
                 // handed over and scan
};

// Hands over the matches in entries range.first..range.last (1-based), in list order, a batch
// at a time, with the last entry looked at so far. `indexFd` is the line index the candidates
// are matched in. Stops early, as answered, once `cancelled` is set.
using NgramSink = std::function<void(std::vector<EntryRun>&& runs, EntryNumber through)>;
NgramOutcome answerFromNgrams(NgramIndex& index, const Pattern& pattern, EntryRange range,
                              int indexFd, const std::atomic<bool>& cancelled,
                              const NgramSink& sink);
