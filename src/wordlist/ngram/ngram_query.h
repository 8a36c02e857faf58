// Answering a pattern from the n-gram index instead of reading the whole list. Keys that match
// hold every byte pair and triple of the pattern's literal runs, and end with the last bytes of
// a pattern that ends in literal bytes, so the entries in all of those posting lists are the
// candidates; a pattern without such grams but of fixed length takes the entries of that length
// in characters from that length's list. Candidates are then matched against their records with
// the scan's own matcher, so the answer is exact: the index only narrows what is read. A pattern
// of '#' alone is answered by its length's list, and some forms by their lists alone
// (exact_grams.h). The index is used only while reading its lists and the candidates' records
// costs less than the scan would, both counted where the files are (read_cost.h): a record in
// memory is nearly free, one on the disk a seek or the bytes read on to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/ngram_plan.h"
#include "wordlist/ngram/read_cost.h"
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
// pattern of '#' alone, and of a form its lists answer alone (exact_grams.h), are handed over
// by their runs, none of their records handed over).
using RecordSink = std::function<void(EntryNumber n, const char* record)>;
// What the scan the index would spare reads: `bytes` of `fd` from `offset` (the word list, or
// the range's records), and the probe that tells where the files are.
struct ScanReads {
    const ReadProbe* probe = nullptr;
    int fd = -1;
    int64_t offset = 0, bytes = 0;
};
NgramOutcome answerFromNgrams(NgramIndex& index, const Pattern& pattern, EntryRange range,
                              int indexFd, const std::atomic<bool>& cancelled,
                              const NgramSink& sink, const ScanReads& scan,
                              const RecordSink& records = {});
