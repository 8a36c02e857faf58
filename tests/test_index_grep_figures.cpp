// tarvolique-index grep with classes and escapes, --corpus, --case-sensitive, --distinct and
// --by-corpus, on random lists of several corpora: rows, counts, words and figures as a plain
// reading of the rules gives them, with the n-gram index, without it, and with the list moved
// aside (the index alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "pattern_reference.h"
#include "tool_run.h"
#include "wordlist/list/character_columns.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

ToolRun runTool(const std::vector<std::string>& args) {
    return runProgram(TARVOLIQUE_INDEX_BIN, args);
}

// code and word are the text as generated, and entry is the record formRecord makes of them. The
// sort moves all three together, so expectedFor can compare l.code with the chosen corpora and
// read everything else from the record.
struct Line {
    std::string code, word;
    Entry entry;
};

// Words of pieces in both cases, with the characters patterns use as wildcards, UTF-8 among
// them; sorted by key as the list is.
std::vector<Line> randomList(std::mt19937& rng) {
    // Pieces in both cases give words that share a key but differ as written, such as "aB" and
    // "Ab", which is where --distinct with and without --case-sensitive part ways.
    static const std::vector<std::string> pieces = {"a", "A", "b",  "B", "ab",       "q",
                                                    "*", "[", "\\", "#", "\xC3\xA9", "x"};
    // BNC is never among the corpora the random test asks for, so with --corpus its lines must
    // drop out of the answer.
    static const std::vector<std::string> codes = {"AHD", "OED", "BNC", "QQQ"};
    std::vector<Line> lines(20 + rng() % 200);
    for (Line& l : lines) {
        l.code = codes[rng() % codes.size()];
        // One to six pieces of at most two bytes make a word of at most 12 bytes, well within the
        // 31 bytes expectedFor reads back.
        for (size_t n = 1 + rng() % 6; n > 0; --n)
            l.word += pieces[rng() % pieces.size()];
        // The three-character code and 11 spaces put the word at byte 14, the offset expectedFor
        // reads from. The test writes its list file with the same layout.
        formRecord(l.code + std::string(11, ' ') + l.word, l.entry.bytes);
    }
    // Order matters because a line's place here becomes its entry number. Lines with equal keys
    // keep the order they were generated in.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return compareKeys(entryKey(a.entry), entryKey(b.entry)) < 0;
    });
    return lines;
}

std::string randomPattern(std::mt19937& rng) {
    // "*" stands twice, so it is drawn twice as often as any other piece. The bare "[" may stay
    // unclosed or join with the pieces after it, and one class holds a two-byte character.
    static const std::vector<std::string> pieces = {
        "a",    "B",     "ab",          "q",   "*",   "*",    "#", "[ab]",
        "[^a]", "[A-B]", "[\xC3\xA9q]", "\\*", "\\[", "\\\\", "[", "x"};
    std::string text;
    for (size_t n = 1 + rng() % 4; n > 0; --n)
        text += pieces[rng() % pieces.size()];
    return text;
}

// What grep prints for the query, read plainly from the lines.
struct Expected {
    std::string rows, distinct, byCorpus;
    int64_t matches = 0, words = 0;
};

// An empty corpora set means no filter. Codes are compared exactly with those in the lines, so the
// caller must pass them in upper case.
Expected expectedFor(const std::vector<Line>& lines, const std::string& pattern,
                     const std::set<std::string>& corpora, bool caseSensitive) {
    Expected e;
    // One word of the --distinct answer: the number and spelling of its first matching line, and
    // the set of codes it was found under, so that a corpus holding it twice counts once.
    struct Word {
        EntryNumber first;
        std::string text;
        std::set<std::string> corpora;
    };
    std::map<std::string, Word> words;
    std::map<std::string, int64_t> counts;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // The word is read with its case from the 31 bytes at offset 14, then the padding is cut.
        // If all were spaces, npos + 1 wraps to 0 and the result is empty.
        std::string written(l.entry.bytes + 14, 31);
        written.erase(written.find_last_not_of(' ') + 1);
        const std::string key = entryKey(l.entry);
        // The filter comes before any counting, so the first line of a word is its first line
        // within the chosen corpora, not within the whole list.
        if (!corpora.empty() && !corpora.count(l.code)) continue;
        if (!reference::matches(pattern, caseSensitive ? written : key, caseSensitive)) continue;
        // Numbers start at 1 and count every line, including those the filter or the pattern
        // passes over.
        const EntryNumber n = EntryNumber(i + 1);
        std::string row = formatEntryNumber(n) + "  " + inByteColumns(entryText(l.entry)) +
                          corpusColumnFor(std::string_view(l.entry.bytes, recordLength));
        row.erase(row.find_last_not_of(' ') + 1);
        e.rows += row + "\n";
        ++e.matches;
        ++counts[l.code];
        Word& w =
            words.try_emplace(caseSensitive ? written : key, Word{n, written, {}}).first->second;
        w.corpora.insert(l.code);
    }
    std::vector<Word> inOrder;
    for (const auto& [id, w] : words)
        inOrder.push_back(w);
    // The map runs in the order of its text keys, but the answer goes by entry number. No two
    // words share a first line, so there are no ties.
    std::sort(inOrder.begin(), inOrder.end(),
              [](const Word& a, const Word& b) { return a.first < b.first; });
    for (const Word& w : inOrder) {
        char corpora[8];
        std::snprintf(corpora, sizeof corpora, "%2zu", w.corpora.size());
        e.distinct += formatEntryNumber(w.first) + "  " + corpora + "  " + w.text + "\n";
    }
    e.words = int64_t(inOrder.size());
    std::vector<std::pair<int64_t, std::string>> order;
    // Negated counts make an ascending sort put the largest first, with ties by code: AHD 3, BNC
    // 5, OED 3 come out as BNC, AHD, OED.
    for (const auto& [code, count] : counts)
        order.push_back({-count, code});
    std::sort(order.begin(), order.end());
    // No corpus can exceed the total, so the total's grouped form sets the width of the column.
    // With no matches that is "0", one character wide.
    const size_t width = groupedCount(e.matches).size();
    const auto figure = [&](int64_t n) {
        std::string f = groupedCount(n);
        f.insert(f.begin(), width - std::min(width, f.size()), ' ');
        return f;
    };
    for (const auto& [negative, code] : order) {
        const std::string_view name = corpusNameFor(code);
        // The name is printed without its first character. The test for empty must come first,
        // since substr(1) on an empty view throws.
        e.byCorpus += figure(-negative) + "  " + code +
                      (name.empty() ? "" : "  " + std::string(name.substr(1))) + "\n";
    }
    e.byCorpus += figure(e.matches) + "  total\n";
    return e;
}

TEST(IndexGrepFigures, RowsWordsAndFiguresAreThoseOfThePlainRules) {
    WordlistTestDir dir;
    // The fixed seed and plain remainders of rng() give the same lists and queries on each run, so
    // a failing round can be repeated.
    std::mt19937 rng(3838);
    fs::create_directory("list");
    const fs::path listPath = fs::path("list") / wordlistName;
    for (int round = 0; round < 6; ++round) {
        const std::vector<Line> lines = randomList(rng);
        std::string list;
        for (const Line& l : lines)
            list += l.code + std::string(11, ' ') + l.word + "\n";
        writeFile(listPath, list);
        // From the second round on, the directory still holds what the last round's build left,
        // apart from the n-gram index, while the list is a new one.
        ASSERT_EQ(runTool({"build", "--force", "list"}).status, 0);
        // Without the n-gram index, with it, and with the list moved aside.
        for (int state = 0; state < 3; ++state) {
            if (state == 1) {
                ASSERT_EQ(runTool({"build", "--ngrams", "list"}).status, 0);
            }
            // The n-gram index built in state 1 is still in place here, so these queries have both
            // indexes but no list to read.
            if (state == 2) fs::rename(listPath, "away");
            for (int q = 0; q < 6; ++q) {
                const std::string pattern = randomPattern(rng);
                std::set<std::string> corpora;
                std::string corpusOption;
                const bool someCorpora = rng() % 2;
                for (const char* code : {"AHD", "oed", "QQQ"}) {
                    // Half the queries skip every code. In the others each code is kept half the
                    // time, so the option can still end up empty and is then not passed at all.
                    if (!someCorpora || rng() % 2) continue;
                    // The tool is given "oed" as it stands while the expected set gets "OED", so
                    // this also checks that --corpus takes codes in either case.
                    std::string upper = code;
                    for (char& ch : upper)
                        ch = char(std::toupper(uint8_t(ch)));
                    corpora.insert(upper);
                    if (!corpusOption.empty()) corpusOption += ',';
                    corpusOption += code;
                }
                const bool caseSensitive = rng() % 3 == 0;
                SCOPED_TRACE("round " + std::to_string(round) + " state " + std::to_string(state) +
                             " pattern '" + pattern + "' corpora '" + corpusOption + "'" +
                             (caseSensitive ? " as written" : ""));
                std::vector<std::string> options;
                if (!corpusOption.empty()) options.push_back("--corpus=" + corpusOption);
                if (caseSensitive) options.push_back("--case-sensitive");
                const Expected e = expectedFor(lines, pattern, corpora, caseSensitive);
                // Runs the same query with another output option. The exit status follows the
                // matches, 0 for some and 1 for none, whatever the option. The checks are EXPECT
                // because ASSERT cannot be used in a function that returns a value.
                const auto grep = [&](std::vector<std::string> extra) {
                    std::vector<std::string> args = {"grep"};
                    args.insert(args.end(), options.begin(), options.end());
                    args.insert(args.end(), extra.begin(), extra.end());
                    args.insert(args.end(), {"--", pattern, "list"});
                    const ToolRun run = runTool(args);
                    EXPECT_EQ(run.status, e.matches > 0 ? 0 : 1) << run.err;
                    EXPECT_EQ(run.err, "");
                    return run.out;
                };
                EXPECT_EQ(grep({}), e.rows);
                EXPECT_EQ(grep({"--count"}), std::to_string(e.matches) + "\n");
                EXPECT_EQ(grep({"--distinct"}), e.distinct);
                EXPECT_EQ(grep({"--distinct", "--count"}), std::to_string(e.words) + "\n");
                EXPECT_EQ(grep({"--by-corpus"}), e.byCorpus);
            }
            if (state == 2) fs::rename("away", listPath);
        }
        // Without this the next round's state 0 would start with an n-gram index in the directory.
        fs::remove(fs::path("list") / (std::string(wordlistName) + ".ngrams"));
    }
}

// The options' own edges: --by-corpus with --distinct counts each word once in each corpus
// that holds it, a code that is not three characters is wrong usage, and a pattern nothing
// matches prints only the total.
TEST(IndexGrepFigures, OptionsMeetAsDocumented) {
    WordlistTestDir dir;
    fs::create_directory("list");
    writeFile(fs::path("list") / wordlistName,
              "AHD           Polish\nAHD           polish\nOED           polish\n"
              "OED           Polish\nBNC           polka\n");
    ASSERT_EQ(runTool({"build", "list"}).status, 0);
    const std::string ahd = "American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl";
    const std::string oed = "Oxford_English_Dictionary_2_(En-En).dsl";
    const std::string bnc = "British_National_Corpus_XML_Edition_(4049_texts).tar";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--distinct", "pol*"}, 0, "0,000,000,001   2  Polish\n0,000,000,005   1  polka\n"},
        {{"--distinct", "--case-sensitive", "[Pp]olish"},
         0,
         "0,000,000,001   2  Polish\n0,000,000,002   2  polish\n"},
        {{"--by-corpus", "--distinct", "pol*"},
         0,
         "1  AHD  " + ahd + "\n1  BNC  " + bnc + "\n1  OED  " + oed + "\n2  total\n"},
        {{"--by-corpus", "--case-sensitive", "P*"},
         0,
         "1  AHD  " + ahd + "\n1  OED  " + oed + "\n2  total\n"},
        {{"--by-corpus", "x*"}, 1, "0  total\n"},
        {{"--count", "--corpus=bnc", "pol*"}, 0, "1\n"},
        {{"--count", "--corpus=AHD,BNC", "--case-sensitive", "polish"}, 0, "1\n"},
        {{"--corpus=AHDX", "pol*"}, 2, ""},
        {{"--corpus=", "pol*"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"grep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("list");
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(args) << run.err;
        EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(args);
        // Status 2 is wrong usage, as opposed to 1 for no match, and the message must name the
        // option at fault.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("--corpus takes codes"), std::string::npos) << run.err;
        }
    }
    // Before the line index is built the list answers rows and counts, with the options that
    // compare; words and figures need the index, and say so.
    fs::remove(fs::path("list") / lineIndexName);
    const ToolRun rows = runTool({"grep", "--corpus=oed", "--case-sensitive", "P[o]l*", "list"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out,
              "0,000,000,004  OED           Polish" + std::string(25, ' ') + " " + oed + "\n");
    for (const char* option : {"--distinct", "--by-corpus"}) {
        const ToolRun run = runTool({"grep", option, "pol*", "list"});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("no line index yet: --distinct and --by-corpus need it (build it "
                               "with: tarvolique-index build list)"),
                  std::string::npos)
            << run.err;
    }
}

} // namespace
