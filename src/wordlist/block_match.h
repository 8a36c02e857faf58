// Matching a pattern over a block of consecutive 47-byte records, in the buffer they were read
// into. A pattern with literal bytes is first looked for by two of its bytes at once across
// the whole block (SIMD where the processor has it); only records holding a candidate are
// matched in full.
#pragma once

#include <cstdint>
#include <vector>

#include "wordlist/match_set.h"
#include "wordlist/pattern.h"

// What a worker keeps between blocks: the candidate bitmap.
struct BlockMatcher {
    explicit BlockMatcher(const Pattern& pattern);

    // Appends to runs, in order, the entries among `count` records (entry `firstEntry` first)
    // at `records` whose keys match.
    void match(const char* records, int64_t count, EntryNumber firstEntry,
               std::vector<EntryRun>& runs);

    // Where the needle is looked for: two of its bytes (the rarest in English words), each
    // compared with bit 0x20 set when it is a letter, so either case of the record matches.
    struct Probe {
        int offset[2];
        uint8_t byte[2];
        uint8_t fold[2];
    };

  private:
    const Pattern& pattern_;
    Probe probe_{};
    int needleLength_ = 0;
    std::vector<uint64_t> candidates_;
};
