// Matching a pattern over a block of consecutive 47-byte records, in the buffer they were read
// into, or over a block of word list lines. A pattern with literal bytes is first looked for by two
// of its bytes at once across the whole block (SIMD where the processor has it); only records
// holding a candidate are matched in full.
#pragma once

#include <cstdint>
#include <vector>

#include "wordlist/pattern/block_bits.h"
#include "wordlist/pattern/match_set.h"
#include "wordlist/pattern/pattern.h"

// What a worker keeps between blocks: the candidate and line end bitmaps.
struct BlockMatcher {
    explicit BlockMatcher(const Pattern& pattern);

    // Appends to runs, in order, the entries among `count` records (entry `firstEntry` first)
    // at `records` whose keys match. A pattern that asks only for its needle ('*ing*') is
    // matched where the needle stands in the record, without forming its key.
    void match(const char* records, int64_t count, EntryNumber firstEntry,
               std::vector<EntryRun>& runs);

    // The same over the lines of a block of the word list, as read into `bytes` (`size` bytes
    // with 64 readable bytes behind them): bytes[0] is the byte before the block (an LF at the
    // start of the list), then the `blockBytes` bytes of the block, then the 46 bytes after it
    // (fewer only where the list ends). The block's lines are those that start in it; each has
    // the key its index record has (see formRecord). Appends the 0-based ordinals among them of
    // the lines whose keys match, and returns how many lines start in the block.
    int64_t matchLines(const char* bytes, size_t size, size_t blockBytes,
                       std::vector<EntryRun>& runs);

    // A line of a block as its record keeps it: where it starts among the block's bytes, and
    // how many bytes of it the record keeps (up to its LF, its CR before the LF cut, at most a
    // record's worth).
    struct LineSpan {
        int64_t ordinal;
        int64_t start;
        int64_t length;
    };
    // After matchLines over `bytes` (the same bytes and size): the lines of `runs`, ordinals as
    // matchLines gave them, in order; their records are formRecord of those bytes.
    void linesOf(const char* bytes, size_t size, const std::vector<EntryRun>& runs,
                 std::vector<LineSpan>& lines) const;

    using Probe = BlockProbe;

  private:
    // matchLines for a pattern that asks only for its needle somewhere in the key ('*ing*'),
    // after markCandidates: a probe's hit within a line's key with the rest of the needle beside
    // it is a match, and the line's record is never formed.
    void matchContainingLines(const char* bytes, size_t size, size_t blockBytes,
                              std::vector<EntryRun>& runs);
    // Whether the needle stands at `at` (letters in either case), where a probe hit.
    bool needleAt(const char* at) const;
    // Marks in candidates_ the positions of data[0, size) where both probed needle bytes stand,
    // 64 positions a group; gives the number of whole groups (one partial group follows).
    size_t markCandidates(const uint8_t* data, size_t size);
    void matchEveryLine(const char* bytes, size_t size, size_t blockBytes,
                        std::vector<EntryRun>& runs) const;
    // matchEveryLine for a regular expression: the lines' keys gathered, then matched in one
    // pass of the expression over them.
    void matchKeysOfLines(const char* bytes, size_t size, size_t blockBytes,
                          std::vector<EntryRun>& runs);
    // Whether a line of `length` bytes (without its CR), whose record holds it whole, is ruled
    // out by its key's length alone.
    bool cannotMatch(const char* line, int64_t length) const;
    // Matches the line from `start` to its LF at `end` (-1: none within reach).
    void matchLine(const char* bytes, int64_t size, int64_t start, int64_t end, int64_t ordinal,
                   std::vector<EntryRun>& runs) const;
    // Matches the record of a line of `length` bytes (without its CR) in full.
    void matchRecord(const char* line, int64_t length, int64_t ordinal,
                     std::vector<EntryRun>& runs) const;
    // A copy: a regular expression's own, which no other worker's matching waits on.
    const Pattern pattern_;
    Probe probe_{};
    int needleLength_ = 0;
    // The pattern is '*', the needle, '*', and the needle is printable ASCII without a space:
    // where it stands within the word field of a line, it stands within its key.
    bool containsOnly_ = false;
    bool exactCase_ = false;            // the needle is compared as written
    int fewestKeyBytes_, mostKeyBytes_; // the pattern's bounds on a matching key's bytes
    std::vector<uint64_t> candidates_;
    std::vector<uint64_t> lineEnds_;
    // A regular expression with no string to look for: the keys of a block, matched at once.
    const WordRegex* keyBlockRegex_ = nullptr;
    WordRegex::KeyBlock keys_;
};
