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
#include "wordlist/ngram/ngram_plan.h"
#include "wordlist/pattern/match_set.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/pattern/prefix_range.h"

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
// With `records`, each match whose record was read and matched is handed to it too, with the
// record, in list order, before the batch that holds it goes to `sink` (the matches of a
// pattern of '#' alone are handed over by their runs, their records not read).
using RecordSink = std::function<void(EntryNumber n, const char* record)>;
NgramOutcome answerFromNgrams(NgramIndex& index, const Pattern& pattern, EntryRange range,
                              int indexFd, const std::atomic<bool>& cancelled,
                              const NgramSink& sink, const RecordSink& records = {});
