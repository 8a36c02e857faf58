// tarvolique-index grep, run as a user runs it on a small list: the rows it prints, the count,
// its exit status and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pattern_reference.h"
#include "tool_run.h"
#include "wordlist/list/character_columns.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_format.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool with arguments; its standard streams go to files of the test directory.
ToolRun runTool(const std::vector<std::string>& args) {
    return runProgram(TARVOLIQUE_INDEX_BIN, args);
}

// The fixture list and its index in "list/".
class IndexGrep : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory("list");
        fs::copy_file(fs::path(TEST_DATA_DIR) / "wordlist" / "small.sorted",
                      fs::path("list") / wordlistName);
        ASSERT_EQ(runTool({"build", "list"}).status, 0);
    }
    WordlistTestDir dir;
};

std::string row(const std::string& counter, const std::string& text, const std::string& corpus) {
    std::string line = counter + "  " + text;
    if (!corpus.empty()) line += std::string(45 - text.size(), ' ') + " " + corpus;
    return line + "\n";
}

const std::string ahd = "American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl";
const std::string oed = "Oxford_English_Dictionary_2_(En-En).dsl";

TEST_F(IndexGrep, PrintsTheMatchingRowsInListOrder) {
    const std::string hello = row("0,000,000,004", "AHD           hello", ahd);
    const std::string helloCapital = row("0,000,000,005", "OED           Hello", oed);
    const std::string help = row("0,000,000,006", "AHD           help", ahd);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"grep", "h*", "list"}, hello + helloCapital + help},
        {{"grep", "HEL#O", "list"}, hello + helloCapital},
        {{"grep", "hello", "list"}, hello + helloCapital}, // no wildcard: the whole key
        {{"grep", "*e#p", "list"}, help},
        // A corpus code the legend does not know stands where the corpus name would.
        {{"grep", "*list*", "list"}, row("0,000,000,009", "ZZZ           unlisted", "ZZZ")},
        {{"grep", "-c", "#####", "list"}, "5\n"}, // apple, hello, Hello, quiet, zebra
        {{"grep", "*", "-c", "list"}, "10\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(run.err.empty()) << run.err; // no progress bar when not on a terminal
    }
}

// -E reads the pattern as a regular expression over the whole word, A-Z folded; rows and counts
// come as for a wildcard pattern, with the n-gram index and without it; an expression that is
// not well-formed runs nothing and exits with 2, naming it.
TEST_F(IndexGrep, ReadsARegularExpressionWithDashE) {
    const std::string hello = row("0,000,000,004", "AHD           hello", ahd);
    const std::string helloCapital = row("0,000,000,005", "OED           Hello", oed);
    const std::string help = row("0,000,000,006", "AHD           help", ahd);
    // The list alone (before its index), with its line index, with the n-gram index too.
    fs::create_directory("bare");
    fs::copy_file(fs::path("list") / wordlistName, fs::path("bare") / wordlistName);
    for (const std::string setting : {"bare", "list", "ngrams"}) {
        if (setting == "ngrams") {
            ASSERT_EQ(runTool({"build", "--ngrams", "list"}).status, 0);
        }
        const std::string folder = setting == "bare" ? "bare" : "list";
        const struct {
            std::vector<std::string> args;
            std::string out;
        } cases[] = {
            {{"grep", "-E", "HEL(LO|P)"}, hello + helloCapital + help},
            {{"grep", "--regex", "h.*"}, hello + helloCapital + help},
            {{"grep", "-E", "-c", ".*[aeiou]{2}.*"}, "2\n"},     // aardvark, quiet
            {{"grep", "-E", "[^aeiou]*[aeiou][^aeiou]*"}, help}, // one vowel
            {{"grep", "-E", "-c", "el"}, "0\n"},                 // the whole word, not a part of it
            {{"grep", "-c", "h.*"}, "0\n"},                      // without -E: a wildcard pattern
        };
        for (auto c : cases) {
            c.args.push_back(folder);
            const ToolRun run = runTool(c.args);
            EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args) << setting;
            EXPECT_EQ(run.status, c.out == "0\n" ? 1 : 0) << ::testing::PrintToString(c.args);
            // Before the index only the hint to build it is said.
            if (setting != "bare") {
                EXPECT_TRUE(run.err.empty()) << run.err;
            }
        }
    }
    const ToolRun bad = runTool({"grep", "-E", "hel(lo", "list"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "tarvolique-index: 'hel(lo': not a well-formed regular expression: "
                       "missing ): hel(lo\n");
}

// anagram prints grep's rows: the words of the letters in list order, with --within those of
// some of them longest first; without the n-gram index the same, said once on standard error.
TEST_F(IndexGrep, AnagramPrintsTheWordsOfTheLettersAsGrepDoes) {
    const std::string hello = row("0,000,000,004", "AHD           hello", ahd);
    const std::string helloCapital = row("0,000,000,005", "OED           Hello", oed);
    const std::string help = row("0,000,000,006", "AHD           help", ahd);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"anagram", "OlLeh", "list"}, 0, hello + helloCapital},
        {{"anagram", "--within", "phle#o", "list"}, 0, hello + helloCapital + help},
        {{"anagram", "-c", "#ebar", "list"}, 0, "1\n"},
        {{"anagram", "-w", "olleh", "list"}, 0, "hello\nHello\n"},
        {{"anagram", "xyz", "list"}, 1, ""},
    };
    const std::string noIndex = "tarvolique-index: warning: no n-gram index list/" +
                                std::string(wordlistName) +
                                ".ngrams: every record was read (tarvolique-index build "
                                "--ngrams makes anagrams faster)\n";
    for (bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_EQ(runTool({"build", "--ngrams", "list"}).status, 0);
        }
        for (const auto& c : cases) {
            const ToolRun run = runTool(c.args);
            EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args) << run.err;
            EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
            EXPECT_EQ(run.err, indexed ? "" : noIndex);
        }
    }
    // Before the line index is built, the list's own lines answer, numbered as the index would.
    fs::remove(fs::path("list") / (std::string(wordlistName) + ".ind"));
    const ToolRun alone = runTool({"anagram", "--within", "phle#o", "list"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, hello + helloCapital + help);
    EXPECT_NE(alone.err.find("no line index yet, so the word list itself was read"),
              std::string::npos)
        << alone.err;
    const ToolRun empty = runTool({"anagram", "", "list"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("LETTERS is empty"), std::string::npos) << empty.err;
}

// With the n-gram index beside the line index the rows are the same; a damaged one is named on
// standard error and the list is searched without it.
TEST_F(IndexGrep, AnswersAlikeFromTheNgramIndexAndWarnsWhenItIsDamaged) {
    const std::vector<std::vector<std::string>> greps = {{"grep", "*el#*", "list"},
                                                         {"grep", "*llo", "list"},
                                                         {"grep", "#####", "list"},
                                                         {"grep", "-c", "*pp*", "list"},
                                                         {"grep", "h#l#", "list"}};
    std::vector<std::string> scanned;
    for (const auto& args : greps)
        scanned.push_back(runTool(args).out);

    const ToolRun built = runTool({"build", "--ngrams", "list"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find(".ngrams: 10 entries"), std::string::npos) << built.out;
    const ToolRun again = runTool({"build", "--ngrams", "list"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(".ngrams: already built from this word list"), std::string::npos)
        << again.out;
    for (size_t i = 0; i < greps.size(); ++i) {
        const ToolRun run = runTool(greps[i]);
        EXPECT_EQ(run.out, scanned[i]) << ::testing::PrintToString(greps[i]);
        EXPECT_TRUE(run.err.empty()) << run.err;
    }

    const fs::path ngrams = fs::path("list") / (std::string(wordlistName) + ".ngrams");
    std::string bytes = readFile(ngrams);
    bytes[20] = char(bytes[20] ^ 1); // in the header
    const fs::file_time_type time = fs::last_write_time(ngrams);
    writeFile(ngrams, bytes);
    fs::last_write_time(ngrams, time);
    for (size_t i = 0; i < greps.size(); ++i) {
        const ToolRun run = runTool(greps[i]);
        EXPECT_EQ(run.out, scanned[i]) << ::testing::PrintToString(greps[i]);
        EXPECT_NE(run.err.find("warning: list/" + std::string(wordlistName) +
                               ".ngrams: damaged n-gram index"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("(rebuild it with: tarvolique-index build --ngrams --force list)"),
                  std::string::npos)
            << run.err;
    }
}

// check looks at the n-gram index too, on a line of its own; build --ngrams over one that cannot
// be used says why and how to replace it. Each damage keeps the list's time on the file.
TEST_F(IndexGrep, CheckAndBuildTellADamagedOrStaleNgramIndex) {
    ASSERT_EQ(runTool({"build", "--ngrams", "list"}).status, 0);
    const std::string shown = "list/" + std::string(wordlistName) + ".ngrams";
    const ToolRun good = runTool({"check", "list"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("ok: " + shown + ": the n-gram index of this list"), std::string::npos)
        << good.out;
    const fs::path ngrams = fs::path("list") / (std::string(wordlistName) + ".ngrams");
    const std::string pristine = readFile(ngrams);
    const fs::file_time_type time = fs::last_write_time(ngrams);
    ngram::NgramHeader header;
    std::memcpy(&header, pristine.data(), sizeof header);
    const size_t postingsEnd = size_t(header.anagramOffset) - 1;
    const struct {
        const char* name;
        std::string bytes;
        bool keepTime;
        std::string problem;
    } cases[] = {
        {"a header byte", std::string(pristine).replace(20, 1, 1, char(pristine[20] ^ 1)), true,
         "damaged n-gram index (its header"},
        {"cut short", pristine.substr(0, pristine.size() - 3), true,
         "damaged n-gram index (cut short)"},
        {"a posting list's last byte",
         std::string(pristine).replace(postingsEnd, 1, 1, char(pristine[postingsEnd] ^ 0x10)), true,
         "damaged n-gram index (a posting list"},
        {"an anagram bucket's last byte",
         std::string(pristine).replace(pristine.size() - 1, 1, 1, char(pristine.back() ^ 0x10)),
         true, "damaged n-gram index (a group of its anagram buckets"},
        {"not the list's", pristine, false, "not built from the word list list/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(ngrams, c.bytes);
        if (c.keepTime) fs::last_write_time(ngrams, time);
        const ToolRun check = runTool({"check", "list"});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.err.find(shown + ": " + c.problem), std::string::npos) << check.err;
        const ToolRun build = runTool({"build", "--ngrams", "list"});
        EXPECT_EQ(build.status, 2);
        EXPECT_NE(build.err.find(shown + ": an unusable n-gram index is there: " + c.problem),
                  std::string::npos)
            << build.err;
        EXPECT_NE(build.err.find("(replace it with: tarvolique-index build --ngrams --force list)"),
                  std::string::npos)
            << build.err;
    }
}

TEST_F(IndexGrep, ExitsWithOneWhenNothingMatches) {
    const ToolRun rows = runTool({"grep", "x*", "list"});
    EXPECT_EQ(rows.status, 1);
    EXPECT_TRUE(rows.out.empty());
    const ToolRun count = runTool({"grep", "-c", "hell", "list"});
    EXPECT_EQ(count.status, 1);
    EXPECT_EQ(count.out, "0\n");
}

TEST_F(IndexGrep, WrongUsageAndAMissingIndexExitWithTwo) {
    fs::create_directory("empty");
    fs::create_directory("stub");
    writeFile(fs::path("stub") / lineIndexName, std::string(46, 'x'));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"grep"}, "tarvolique-index grep --help"},
        {{"grep", "-c"}, "tarvolique-index grep --help"},
        {{"grep", "a*", "list", "more"}, "tarvolique-index grep --help"},
        {{"grep", "-x", "a*", "list"}, "tarvolique-index grep --help"},
        // With neither list nor index, the list is what is missing.
        {{"grep", "a*", "empty"},
         "tarvolique-index: empty/" + std::string(wordlistName) + ": No such file or directory\n"},
        {{"grep", "a*", "no-such-directory"},
         "tarvolique-index: no-such-directory: No such file or directory\n"},
        {{"grep", "a*", "stub"},
         "tarvolique-index: stub/" + std::string(lineIndexName) +
             ": holds no whole 47-byte record (build it again with: tarvolique-index build "
             "--force stub)\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.message.starts_with("tarvolique-index: ")) {
            EXPECT_EQ(run.err, c.message) << "one message, nothing else";
        }
        EXPECT_TRUE(run.out.empty());
    }
    // "--" lets a pattern begin with '-'.
    EXPECT_EQ(runTool({"grep", "-c", "--", "-*", "list"}).out, "0\n");
}

// Under any limit of memory a grep prints the whole answer, or fails with exit 2 and says that
// memory (or a thread, whose stack is memory too) could not be had: never a wrong answer, a
// crash, or a misleading reason.
TEST_F(IndexGrep, WithoutMemoryItSaysSo) {
    if (sanitized) GTEST_SKIP() << "a sanitized tool cannot run with a memory limit";
    const std::string whole = runTool({"grep", "*e*", "list"}).out;
    ASSERT_FALSE(whole.empty());
    bool toldMemory = false;
    for (int kib = 2000; kib <= 40000; kib += 2000) {
        SCOPED_TRACE(kib);
        const std::string limit = "ulimit -v " + std::to_string(kib) + "; exec ";
        // Below some limit no program starts at all (the C library's start-up has no memory).
        if (runProgram("/bin/sh", {"-c", limit + TARVOLIQUE_INDEX_BIN + " --version"}).status != 0)
            continue;
        const ToolRun run =
            runProgram("/bin/sh", {"-c", limit + TARVOLIQUE_INDEX_BIN + " grep '*e*' list"});
        if (run.status == 0) {
            EXPECT_EQ(run.out, whole);
            continue;
        }
        EXPECT_EQ(run.status, 2);
        const bool memory = run.err.ends_with(": Cannot allocate memory\n");
        const bool thread = run.err.ends_with(": Resource temporarily unavailable\n");
        EXPECT_TRUE(memory || thread) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        toldMemory = toldMemory || memory;
    }
    EXPECT_TRUE(toldMemory) << "some limit leaves the threads but not the scan's memory";
}

// A line of 47 bytes or more is shown by its first 45 bytes, as its record holds them; a code
// no corpus has is shown itself. find prints the same rows.
TEST_F(IndexGrep, RowsShowLongLinesCutAndUnknownCodes) {
    const std::string longLine = "AHD           " + std::string(20, 'l') + "0123456789abcdef";
    writeFile(fs::path("list") / wordlistName, longLine + "\nQQQ           pear\n");
    ASSERT_EQ(runTool({"build", "--force", "list"}).status, 0);
    const std::string cut = row("0,000,000,001", longLine.substr(0, 45), ahd);
    const std::string pear = row("0,000,000,002", "QQQ           pear", "QQQ");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"grep", "*", "list"}, cut + pear},
        {{"grep", "l*", "list"}, cut},
        {{"find", "pear", "list"}, pear},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
    }
}

// Matches over many windows of rows: a run longer than several windows, lone matches far apart,
// short runs side by side; printed in full, with and without the n-gram index.
TEST(IndexGrepWindows, PrintsEveryRowOfMatchesOverManyWindows) {
    WordlistTestDir dir;
    fs::create_directory("list");
    std::vector<std::string> words;
    std::string list;
    for (int n = 0; n < 12000; ++n) {
        char word[8];
        std::snprintf(word, sizeof word, "w%05d", n);
        words.push_back(word);
        list += "AHD           " + words.back() + "\n";
    }
    writeFile(fs::path("list") / wordlistName, list);
    ASSERT_EQ(runTool({"build", "list"}).status, 0);
    const char* patterns[] = {"w0*", "*99#9", "*1#", "w#0#0*"};
    for (const bool ngrams : {false, true}) {
        if (ngrams) {
            ASSERT_EQ(runTool({"build", "--ngrams", "list"}).status, 0);
        }
        for (const char* text : patterns) {
            SCOPED_TRACE(std::string(text) + (ngrams ? " with the n-gram index" : ""));
            std::string rows;
            for (size_t i = 0; i < words.size(); ++i)
                if (reference::matches(text, words[i]))
                    rows += row(formatEntryNumber(EntryNumber(i + 1)), "AHD           " + words[i],
                                ahd);
            const ToolRun run = runTool({"grep", text, "list"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out == rows) << "rows differ; " << run.out.size() << " bytes printed, "
                                         << rows.size() << " expected";
        }
    }
}

// The rows of the index's records that match, as the viewer shows them, formed one at a time
// (as find forms them).
std::string expectedRows(const std::string& pattern) {
    LineIndex index = openLineIndex((fs::path("list") / lineIndexName).string());
    EXPECT_TRUE(index.isOpen());
    std::string expected;
    for (EntryNumber n = 1; n <= index.entryCount; ++n) {
        const Entry entry = fetchEntry(index, n);
        if (!reference::matches(pattern, entryKey(entry))) continue;
        std::string line = formatEntryNumber(n) + "  " + inByteColumns(entryText(entry)) +
                           corpusColumnFor(std::string_view(entry.bytes, recordLength));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        expected += line + "\n";
    }
    closeLineIndex(index);
    return expected;
}

// A list of every kind of line: every corpus and codes no corpus has, CR LF and an inner CR,
// lines cut at 45 and 47 bytes, UTF-8 and invalid bytes, an empty line now and then, and a last
// line without LF; enough lines that the dense matches are held by their stretches only and
// printed over several batches, and the list is read in several blocks.
std::string listOfEveryKind() {
    const std::vector<std::string> words = {"e",
                                            "Echo",
                                            "beE",
                                            "apple",
                                            "caf\xC3\xA9",
                                            "na\xC3\xAFve",
                                            "\xC3\x89"
                                            "COLE",
                                            "\xE6\x97\xA5\xE6\x9C\xAC"
                                            "e",
                                            "sp\xFF"
                                            "e",
                                            "ab\rcde",
                                            "zoo",
                                            "x" + std::string(30, 'e'),
                                            "y" + std::string(31, 'e') + "zz"};
    std::vector<std::string> codes;
    for (const std::string& legendRow : corpusLegend())
        codes.push_back(legendRow.substr(0, 3));
    for (const char* code : {"QQQ", "abc", "   ", "AH"})
        codes.push_back(code);
    std::string list;
    for (int n = 0; n < 40000; ++n) {
        const std::string& code = codes[size_t(n) % codes.size()];
        const std::string& word = words[size_t(n) % words.size()];
        std::string line = code + std::string(14 - std::min<size_t>(14, code.size()), ' ') + word;
        if (n % 3 == 0) line += "\r";   // CR LF
        if (n % 1000 == 999) line = ""; // an empty line now and then
        list += line + "\n";
    }
    return list + "WUD           last-e"; // no LF
}

// The rows grep prints, dense or sparse, are the viewer's rows of the index's records, whether
// they are formed from the index's records or, when the list beside it is the index's own, from
// the list's lines.
TEST(IndexGrepRows, PrintEveryKindOfLineAsTheViewerShowsIt) {
    WordlistTestDir dir;
    fs::create_directory("list");
    writeFile(fs::path("list") / wordlistName, listOfEveryKind());
    ASSERT_TRUE(runTool({"build", "list"}).status == 0);
    for (const bool besideItsList : {true, false}) {
        // Without its list, the index stands alone, and its records are read.
        if (!besideItsList) fs::rename(fs::path("list") / wordlistName, "away");
        for (const char* pattern :
             {"*", "*e*", "*ee*", "#*", "*\xC3\xA9*", "*#e", "*ab*", "*last*", "*qqq*"}) {
            SCOPED_TRACE(std::string(pattern) + (besideItsList ? " beside its list" : " alone"));
            const std::string expected = expectedRows(pattern);
            const ToolRun run = runTool({"grep", pattern, "list"});
            EXPECT_EQ(run.status, expected.empty() ? 1 : 0) << run.err;
            EXPECT_TRUE(run.out == expected)
                << "rows differ; " << run.out.size() << " bytes printed, " << expected.size()
                << " expected";
            EXPECT_EQ(run.err, "");
        }
    }
}

// Before the index is built grep scans the list itself: the same rows, each with its number, the
// same count and the same texts, then one line on standard error saying the index would help.
TEST(IndexGrepRows, AreTheSameBeforeTheIndexIsBuilt) {
    WordlistTestDir dir;
    fs::create_directory("list");
    // In key order, as the index's search for a pattern's first letters needs it; the last line
    // still without LF.
    std::vector<std::string> lines;
    std::istringstream every(listOfEveryKind());
    for (std::string line; std::getline(every, line);)
        lines.push_back(line);
    const auto keyOf = [](const std::string& line) {
        Entry entry;
        formRecord(line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)), entry.bytes);
        return entryKey(entry);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        return compareKeys(keyOf(a), keyOf(b)) < 0;
    });
    std::string sorted;
    for (const std::string& line : lines)
        sorted += (sorted.empty() ? "" : "\n") + line;
    writeFile(fs::path("list") / wordlistName, sorted);
    const std::vector<std::vector<std::string>> greps = {
        {"grep", "*", "list"},
        {"grep", "*e*", "list"},
        {"grep", "caf*", "list"},
        {"grep", "zoo", "list"},
        {"grep", "*qqq*", "list"},
        {"grep", "-c", "*#e", "list"},
        {"grep", "--words", "*ee*", "list"},
        {"grep", "-w", "-c", "#*", "list"},
    };
    std::vector<ToolRun> scanned;
    for (const auto& args : greps)
        scanned.push_back(runTool(args));
    ASSERT_EQ(runTool({"build", "list"}).status, 0);
    const std::string note = "tarvolique-index: list/" + std::string(lineIndexName) +
                             ": no line index yet, so the word list itself was read; the index "
                             "makes the next run faster (build it with: tarvolique-index build "
                             "list)\n";
    for (size_t i = 0; i < greps.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(greps[i]));
        const ToolRun indexed = runTool(greps[i]);
        EXPECT_EQ(scanned[i].status, indexed.status);
        EXPECT_TRUE(scanned[i].out == indexed.out)
            << "rows differ; " << scanned[i].out.size() << " bytes printed, " << indexed.out.size()
            << " with the index";
        EXPECT_EQ(scanned[i].err, indexed.err + note);
    }
    EXPECT_EQ(runTool({"grep", "-w", "zoo", "list"}).out.substr(0, 4), "zoo\n");
}

// A list dated as the index's own that is not what the index was built from (lines added, taken
// away or cut since, its date put back): its change time, later than the index's, gives it away.
// No row is printed, of the index or of the list, and the reason is told.
TEST(IndexGrepRows, NoneWhenTheListDatedAsItsOwnWasChangedSince) {
    WordlistTestDir dir;
    fs::create_directory("list");
    const std::string list = listOfEveryKind();
    const fs::path listPath = fs::path("list") / wordlistName;
    const std::string tail = "\nZZZ           zz-e-more";
    // Lines added; half of them taken away; the last line cut short, as many lines as before.
    for (const std::string& changed :
         {list + tail + tail, list.substr(0, list.size() / 2), list.substr(0, list.size() - 3)}) {
        writeFile(listPath, list);
        ASSERT_TRUE(runTool({"build", "--force", "list"}).status == 0);
        struct stat built {};
        ASSERT_EQ(::stat(listPath.c_str(), &built), 0);
        waitPastChangeTime(fs::path("list") / lineIndexName);
        writeFile(listPath, changed);
        const struct timespec times[2] = {built.st_atim, built.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, listPath.c_str(), times, 0), 0);
        const ToolRun run = runTool({"grep", "*e*", "list"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(
            run.err.find("beside it; the word list was changed, or copied in, after it was built"),
            std::string::npos)
            << run.err;
    }
}

// A reader that takes the first row and closes the pipe, as `| head -1` does: the tool stops at
// its next write. With SIGPIPE left as it is the signal ends it, silently (as it ends GNU grep);
// with SIGPIPE ignored (some parents do) the failed write does, told once as any failed write.
TEST(IndexGrepPipe, StopsWhenTheReaderHasClosedThePipe) {
    WordlistTestDir dir;
    fs::create_directory("list");
    {
        // Far more rows than a pipe holds.
        std::ofstream list(fs::path("list") / wordlistName, std::ios::binary);
        for (int n = 0; n < 20000; ++n)
            list << "AHD           w" << 100000 + n << "\n";
    }
    ASSERT_EQ(runTool({"build", "list"}).status, 0);
    // Every entry, and a pattern over the whole list, whose rows come from the list itself.
    for (const char* pattern : {"*", "*w1*"})
        for (const bool ignorePipeSignal : {false, true}) {
            SCOPED_TRACE(std::string(pattern) +
                         (ignorePipeSignal ? " SIGPIPE ignored" : " SIGPIPE as inherited"));
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::signal(SIGPIPE, ignorePipeSignal ? SIG_IGN : SIG_DFL);
                const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(pipeFds[1], 1);
                ::dup2(err, 2);
                ::close(pipeFds[0]);
                ::execl(TARVOLIQUE_INDEX_BIN, TARVOLIQUE_INDEX_BIN, "grep", pattern, "list",
                        nullptr);
                ::_exit(127);
            }
            ::close(pipeFds[1]);
            std::string first;
            char c;
            while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
                first += c;
            ::close(pipeFds[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_EQ(first + "\n", row("0,000,000,001", "AHD           w100000", ahd));
            if (ignorePipeSignal) {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_NE(WEXITSTATUS(status), 0) << "a failed output is no success";
            } else {
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), SIGPIPE);
            }
            EXPECT_EQ(readFile("stderr.txt"),
                      ignorePipeSignal ? "tarvolique-index: standard output: Broken pipe\n" : "");
        }
}

} // namespace
