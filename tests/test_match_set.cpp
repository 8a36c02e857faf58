// The set of matches: runs in list order, lookups by ordinal and by entry, and the memory it
// takes for the patterns that make the most runs.
#include <gtest/gtest.h>

#include "wordlist/pattern/match_set.h"

namespace {

TEST(MatchSet, JoinsAdjacentRunsAndIgnoresWhatComesOutOfOrder) {
    MatchSet set;
    EXPECT_FALSE(set.firstMatch());
    EXPECT_FALSE(set.lastMatch());
    set.append(5, 7);
    set.append(8, 8);   // adjacent: one run 5-8
    set.append(6, 10);  // overlaps: only 9-10 are new
    set.append(3, 4);   // before the last: ignored
    set.append(20, 19); // empty
    set.append(15, 15);
    EXPECT_EQ(set.count(), 7);
    EXPECT_EQ(set.firstMatch(), 5);
    EXPECT_EQ(set.lastMatch(), 15);
    std::vector<EntryRun> runs;
    ASSERT_EQ(set.chunkCount(), 1u);
    EXPECT_TRUE(set.runsOf(0, runs));
    EXPECT_EQ(runs, (std::vector<EntryRun>{{5, 10}, {15, 15}}));
}

TEST(MatchSet, RunTableFindsTheKthMatchAndTheOrdinalOfAnEntry) {
    // Matches 3-5, 9, 20-21, counted from ordinal 100.
    const RunTable t({{3, 5}, {9, 9}, {20, 21}}, 100);
    EXPECT_EQ(t.matches(), 6);
    const struct {
        int64_t ordinal;
        std::optional<EntryNumber> entry;
    } at[] = {{99, std::nullopt}, {100, 3},  {102, 5},           {103, 9},
              {104, 20},          {105, 21}, {106, std::nullopt}};
    for (const auto& c : at)
        EXPECT_EQ(t.at(c.ordinal), c.entry) << c.ordinal;
    const struct {
        EntryNumber entry;
        int64_t ordinal;
    } from[] = {{1, 100}, {3, 100}, {4, 101}, {6, 103}, {9, 103}, {10, 104}, {21, 105}, {22, 106}};
    for (const auto& c : from)
        EXPECT_EQ(t.ordinalFrom(c.entry), c.ordinal) << c.entry;
}

TEST(MatchSet, KeepsSpreadChunksAndDropsDenseOnesWithTheirBounds) {
    // Two runs a chunk; a full chunk spanning up to 10 entries is dropped.
    MatchSet set({2, 10});
    for (const EntryRun& r : std::vector<EntryRun>{{1, 1},
                                                   {3, 4}, // chunk 0: spans 4 entries, dropped
                                                   {100, 100},
                                                   {200, 201}, // chunk 1: spans 102 entries, kept
                                                   {300, 300},
                                                   {302, 302},  // chunk 2: spans 3, dropped
                                                   {400, 405}}) // open chunk 3
        set.append(r.first, r.last);
    EXPECT_EQ(set.count(), 14);
    ASSERT_EQ(set.chunkCount(), 4u);

    const struct {
        EntryNumber first, rescanLast;
        int64_t firstOrdinal, matches;
        bool kept;
        std::vector<EntryRun> runs;
    } chunks[] = {
        {1, 99, 0, 3, false, {}},
        {100, 299, 3, 3, true, {{100, 100}, {200, 201}}},
        {300, 399, 6, 2, false, {}},
        {400, 405, 8, 6, true, {{400, 405}}},
    };
    for (size_t j = 0; j < 4; ++j) {
        const MatchSet::Chunk c = set.chunk(j);
        EXPECT_EQ(c.firstEntry, chunks[j].first) << j;
        EXPECT_EQ(c.rescanLast, chunks[j].rescanLast) << j;
        EXPECT_EQ(c.firstOrdinal, chunks[j].firstOrdinal) << j;
        EXPECT_EQ(c.matches, chunks[j].matches) << j;
        EXPECT_EQ(c.kept, chunks[j].kept) << j;
        std::vector<EntryRun> runs{{7, 7}};
        EXPECT_EQ(set.runsOf(j, runs), chunks[j].kept) << j;
        EXPECT_EQ(runs, chunks[j].runs) << j;
    }
    const struct {
        int64_t ordinal;
        size_t chunk;
    } byOrdinal[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 3}, {13, 3}};
    for (const auto& c : byOrdinal)
        EXPECT_EQ(set.chunkOfOrdinal(c.ordinal), c.chunk) << c.ordinal;
    const struct {
        EntryNumber entry;
        size_t chunk;
    } byEntry[] = {{-5, 0}, {1, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {400, 3}, {9999, 3}};
    for (const auto& c : byEntry)
        EXPECT_EQ(set.chunkOfEntry(c.entry), c.chunk) << c.entry;
}

TEST(MatchSet, StaysSmallForThePatternsThatMakeTheMostRuns) {
    // Every other entry of 20 million: 10 million runs, all in dense chunks that are dropped.
    MatchSet alternating;
    for (EntryNumber n = 1; n <= 20'000'000; n += 2)
        alternating.append(n, n);
    EXPECT_EQ(alternating.count(), 10'000'000);
    EXPECT_LT(alternating.memoryBytes(), size_t(1) << 20);

    // One match every 300 entries of a billion: chunks just too spread to drop, kept as deltas
    // (about 3 bytes a run).
    MatchSet spread;
    for (EntryNumber n = 1; n <= 1'000'000'000; n += 300)
        spread.append(n, n);
    EXPECT_LT(spread.memoryBytes(), size_t(16) << 20);
    std::vector<EntryRun> runs;
    ASSERT_TRUE(spread.runsOf(5, runs));
    EXPECT_EQ(runs.size(), 4096u);
    EXPECT_EQ(runs.front().first, 1 + 5 * 4096 * 300);
    EXPECT_EQ(runs.back().last, 1 + (6 * 4096 - 1) * 300);
}

} // namespace
