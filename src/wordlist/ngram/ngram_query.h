// Answering a pattern from the n-gram index instead of reading the whole list. Keys that match
// hold every byte pair and triple of the pattern's literal runs, so the entries in all of those
// posting lists are the candidates; a pattern without a literal run of two bytes but of fixed
// length takes the entries of that length in characters from that length's list. Candidates
// are then matched against their records with the scan's own matcher, so the answer is exact:
// the index only narrows what is read. A pattern of '#' alone is answered by its length's list.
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
    std::vector<uint32_t> codes; // the grams of its literal runs of two bytes or more
    // Ways past its first '#' between literal bytes: a matching key holds all of the grams of
    // at least one of them (together with `codes`).
    std::vector<std::vector<uint32_t>> expansions;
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
