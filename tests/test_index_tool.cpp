// tarvolique-index, run as a user runs it: its commands on a small word list, its help and
// version, its messages and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/view/index_preparation.h"
#include "read_only_folder.h"
#include "tool_run.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool with `args`, which leave out the program's name, and gathers its status and
// output. The output files have relative names, so they land in the current directory and appear
// in listings of the test folder. A test passes another `outPath` to make writing fail, as with
// /dev/full.
ToolRun runTool(const std::vector<std::string>& args, const char* outPath = "stdout.txt") {
    return runProgram(TARVOLIQUE_INDEX_BIN, args, outPath);
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The fixture list in "list/", under the word list's name.
class IndexTool : public ::testing::Test {
  protected:
    // Runs before each test, once `dir` exists, so the relative paths land in that test's own
    // folder. No index is built here: a test that needs one calls build(), and the others see the
    // tool without it.
    void SetUp() override {
        fs::create_directory("list");
        fs::copy_file(fs::path(TEST_DATA_DIR) / "wordlist" / "small.sorted", listPath);
    }
    // Without `force`, an index already there is kept or refused. A test that replaces the list
    // and builds again therefore passes true.
    ToolRun build(bool force = false) {
        return force ? runTool({"build", "list", "--force"}) : runTool({"build", "list"});
    }

    WordlistTestDir dir;
    const fs::path listPath = fs::path("list") / wordlistName;
    const fs::path indexPath = fs::path("list") / lineIndexName;
    // The names as the tool prints them when given the folder "list", for comparing messages.
    const std::string listShown = "list/" + std::string(wordlistName);
    const std::string indexShown = "list/" + std::string(lineIndexName);
};

TEST_F(IndexTool, WrongUsageExitsWithTwoAndAHint) {
    // The hint names the command as soon as one is known. An unknown word or an option before the
    // command gets the general hint, even when "find" follows. In the import cases, "list" alone
    // is taken as the folder, "Ahd" is not in capitals, BNC has no file after it, and 1K is too
    // little memory.
    const struct {
        std::vector<std::string> args;
        std::string hint;
    } usages[] = {
        {{}, "Try 'tarvolique-index --help'."},
        {{"frobnicate"}, "Try 'tarvolique-index --help'."},
        {{"--bogus"}, "Try 'tarvolique-index --help'."},
        {{"-Z", "find", "a"}, "Try 'tarvolique-index --help'."},
        {{"find"}, "Try 'tarvolique-index find --help'."},
        {{"find", "a", "list", "more"}, "Try 'tarvolique-index find --help'."},
        {{"find", "-x", "list"}, "Try 'tarvolique-index find --help'."}, // -x is no option
        {{"check", "a", "b"}, "Try 'tarvolique-index check --help'."},
        {{"check", "--force"}, "Try 'tarvolique-index check --help'."},
        {{"build", "--bogus"}, "Try 'tarvolique-index build --help'."},
        {{"build", "list", "other"}, "Try 'tarvolique-index build --help'."},
        {{"import", "list"}, "Try 'tarvolique-index import --help'."}, // no FILE
        {{"import", "--corpus", "Ahd", "a.txt", "list"}, "Try 'tarvolique-index import --help'."},
        {{"import", "a.txt", "--corpus", "BNC", "list"}, "Try 'tarvolique-index import --help'."},
        {{"import", "--memory", "1K", "a.txt", "list"}, "Try 'tarvolique-index import --help'."},
    };
    for (const auto& u : usages) {
        const ToolRun run = runTool(u.args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(u.args);
        EXPECT_TRUE(contains(run.err, u.hint)) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The wrong build commands must fail before they write anything.
    EXPECT_FALSE(fs::exists(indexPath));
}

TEST_F(IndexTool, VersionAndHelpGoToStandardOutput) {
    // The version is joined to the text by the compiler, so TARVOLIQUE_VERSION must be defined as
    // a string literal.
    const std::string version = "tarvolique-index (Tarvolique) " TARVOLIQUE_VERSION "\n";
    for (const char* option : {"--version", "-V"}) {
        const ToolRun run = runTool({option});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, version);
        EXPECT_TRUE(run.err.empty()) << run.err;
    }

    // Every command the help lists has a help of its own, after the command or among its
    // operands; asking for it does nothing else.
    const ToolRun help = runTool({"-h"});
    ASSERT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarvolique-index COMMAND")) << help.out;
    // "Commands:\n" is 10 characters, so reading starts at the first command's line.
    std::istringstream lines(help.out.substr(help.out.find("Commands:\n") + 10));
    std::vector<std::string> commands;
    // Each line is indented by two spaces and the list ends at an empty line. In "  build ..." the
    // next space is at 7, so 7 - 2 = 5 characters give "build".
    for (std::string line; std::getline(lines, line) && !line.empty();)
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    // The exact list, in the help's order, so a new command must be added here and is then covered
    // by the loop below.
    EXPECT_EQ(commands,
              (std::vector<std::string>{"import", "build", "find", "grep", "anagram", "check"}));
    for (const std::string& command : commands) {
        // The second form has "-h" after an operand, where it must still win over running the
        // command.
        for (const auto& args : {std::vector<std::string>{command, "--help"},
                                 std::vector<std::string>{command, "list", "-h"}}) {
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out.starts_with("Usage: tarvolique-index " + command + " ")) << run.out;
            EXPECT_TRUE(contains(run.out, "--help")) << run.out;
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
    }
    // "build list -h" was among the runs, and it must not have built.
    EXPECT_FALSE(fs::exists(indexPath));
}

TEST_F(IndexTool, ErrorsNameTheFileAndTheReason) {
    // Four broken folders: one without files, one with a list of 0 bytes, one where the list's
    // name is a directory, and one with just an index of 46 bytes, a byte short of a record.
    fs::create_directory("empty");
    fs::create_directory("blank");
    writeFile(fs::path("blank") / wordlistName, "");
    fs::create_directories(fs::path("folder") / wordlistName);
    fs::create_directory("stub");
    writeFile(fs::path("stub") / lineIndexName, std::string(46, 'x'));
    const std::string list = wordlistName, index = lineIndexName;
    // Failures of the system carry its own error text after the path, and the tool's own findings
    // carry a sentence. When a file is given where a folder belongs, as in "list/" with the list's
    // name, the reason is "Not a directory".
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"build", "empty"}, "empty/" + list + ": No such file or directory\n"},
        {{"build", "blank"}, "blank/" + list + ": the word list is empty\n"},
        {{"build", "folder"}, "folder/" + list + ": Is a directory\n"},
        // With neither list nor index, the list is what is missing.
        {{"find", "hello", "empty"}, "empty/" + list + ": No such file or directory\n"},
        {{"find", "hello", "blank"}, "blank/" + list + ": the word list is empty\n"},
        // Hints name the folder given.
        {{"find", "hello", "stub"},
         "stub/" + index +
             ": holds no whole 47-byte record (build it again with: tarvolique-index build "
             "--force stub)\n"},
        {{"find", "hello", "no-such-directory"}, "no-such-directory: No such file or directory\n"},
        {{"find", "hello", "list/" + list}, "list/" + list + ": Not a directory\n"},
        {{"check", "empty"}, "empty/" + list + ": No such file or directory\n"},
        {{"check", "folder"}, "folder/" + list + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
        // The message is searched for, not compared whole, so other text may stand around it. The
        // program's name must come right before the path.
        EXPECT_TRUE(contains(run.err, "tarvolique-index: " + c.message))
            << ::testing::PrintToString(c.args) << "\n"
            << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // Unlike the viewer, the tool leaves no empty word list behind, nor half an index.
    EXPECT_TRUE(fs::is_empty("empty"));
    // One entry is the empty list itself, so no index or scratch file was added beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator("blank"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(indexPath));
}

TEST_F(IndexTool, BuildWritesTheViewersIndexAndReplacesItOnlyWhenForced) {
    const ToolRun first = build();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.err.empty()); // no progress bar when not on a terminal, no warning
    // 10 lines of the fixture at 47 bytes a record are 470 bytes.
    EXPECT_EQ(first.out, "built " + indexShown + ": 10 records, 470 bytes\n");

    // The viewer's own build of the same list gives the same bytes.
    fs::create_directory("viewer");
    fs::copy_file(listPath, fs::path("viewer") / wordlistName);
    // prepareLineIndex takes no path and works in the current directory, so the test moves into
    // the copy's folder. It must move back before the relative paths to "list/" are used again.
    fs::current_path("viewer");
    EXPECT_EQ(prepareLineIndex(), 10);
    const std::string viewerIndex = readFile(lineIndexName);
    fs::current_path(dir.path());
    EXPECT_EQ(readFile(indexPath), viewerIndex);
    // Guards the comparison above: two empty or cut indexes would also be equal.
    EXPECT_EQ(viewerIndex.size(), 10u * 47);

    // Built from this list: nothing to do.
    const ToolRun again = build();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, indexShown + ": already built from this word list, 10 records (build "
                                      "it again with: tarvolique-index build --force list)\n");

    // Made from another list: refused, and left as it is.
    writeFile(indexPath, "stale");
    // An index belongs to the list when it carries the list's modification time. The write above
    // gave it a new time, so it is now set to a fixed one far in the past, which cannot be the
    // list's. UTIME_OMIT leaves the access time alone.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), earlier, 0), 0);
    const ToolRun refused = build();
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tarvolique-index: " + indexShown +
                               ": a line index not built from the word list " + listShown +
                               " beside it is there (rebuild it with: tarvolique-index build "
                               "--force list)\n");
    // A refusal must not touch the index, not even one that holds no record.
    EXPECT_EQ(readFile(indexPath), "stale");

    // The short form of --force replaces the stale index, and the bytes are again those the viewer
    // makes.
    EXPECT_EQ(runTool({"build", "-f", "list"}).status, 0);
    EXPECT_EQ(readFile(indexPath), viewerIndex);
    // Neither the refused build nor the forced one may leave a scratch file, here or in "list/",
    // where just the list and its index remain.
    EXPECT_EQ(dir.listing(),
              (std::vector<std::string>{"list", "stderr.txt", "stdout.txt", "viewer"}));
    EXPECT_EQ(std::distance(fs::directory_iterator("list"), fs::directory_iterator()), 2);
}

TEST_F(IndexTool, BuildWarnsBeforeIndexingAListNotInTheLayout) {
    // Each warning names the first line that breaks the layout and what was found. In "word a byte
    // late", twelve spaces after the code put "banana" at byte 16. In "line too long", 14 + 32 =
    // 46 bytes are one more than fits.
    const struct {
        const char* name;
        std::string list;
        std::string warning; // empty: none
    } cases[] = {
        {"comma-separated", "word,count\napple,3\n",
         ": line 1: expected a three-letter corpus code in capitals such as AHD in bytes 1-3, "
         "found 'wor': 'word,count'"},
        {"bare words", "AHD\nBNC\n",
         ": line 1: expected the word from byte 15, found a line of "
         "only 3 bytes: 'AHD'"},
        {"word a byte late", "AHD           apple\nAHD            banana\n",
         ": line 2: expected the word from byte 15, found a space there and the word at byte 16"},
        {"line too long", "AHD           " + std::string(32, 'w') + "\n",
         ": line 1: expected at most 45 bytes (a word of at most 31 bytes from byte 15), found 46 "
         "bytes"},
        {"bad line after the first ten", std::string(10 * 20, ' ') + "x\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list = c.list;
        // An empty `warning` marks the case whose list is made here. Its bad line is the eleventh
        // and must bring no warning. The key "zzz" sorts after "word", so no warning about the
        // order can appear either.
        if (c.warning.empty()) { // ten good lines, then a bad one
            list.clear();
            for (int i = 0; i < 10; ++i)
                list += "AHD           word\n";
            list += "ahd           zzz\n"; // in key order, the code not in capitals
        }
        writeFile(listPath, list);
        // Forced, because the index of the case before is still there and does not belong to the
        // new list.
        const ToolRun run = build(true);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(indexPath));
        if (c.warning.empty()) {
            EXPECT_TRUE(run.err.empty()) << run.err;
        } else {
            EXPECT_TRUE(contains(run.err, "tarvolique-index: warning: " + listShown + c.warning))
                << run.err;
            EXPECT_TRUE(contains(run.err, "the index is built anyway")) << run.err;
            // The warning comes before the build, which still reports its work.
            EXPECT_TRUE(contains(run.out, "built ")) << run.out;
        }
    }
}

TEST_F(IndexTool, FindPrintsTheEntryTheBrowserOpensOnAndExitsOneWhenNoneIsEqual) {
    ASSERT_EQ(build().status, 0);
    // The tool pads a list line to 45 bytes, the longest the layout allows (14 and a word of 31).
    // A longer `text` would make the subtraction wrap around, so pass none.
    auto padded = [](std::string text) { return text + std::string(45 - text.size(), ' '); };
    // The counter is followed by two spaces, the padded line, a space and the corpus name that the
    // legend gives for the code.
    const std::string hello = "0,000,000,004  " + padded("AHD           hello") +
                              " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl\n";
    // A code the legend does not know: the code stands for the corpus name.
    const std::string unlisted = "0,000,000,009  " + padded("ZZZ           unlisted") + " ZZZ\n";
    // Status 0 means the entry equals the word with case ignored, 1 that the nearest was shown.
    // "hello" equals entries 4 and 5 and lands on the first. "hellp" sorts after both and before
    // "help", and entry 5 is shown. "a" sorts before all, so entry 1 is shown.
    const struct {
        std::string text, line;
        int status;
    } cases[] = {
        {"hello", hello, 0},
        {"HeLLo", hello, 0},
        {"hellp",
         "0,000,000,005  " + padded("OED           Hello") +
             " Oxford_English_Dictionary_2_(En-En).dsl\n",
         1},
        {"a",
         "0,000,000,001  " + padded("AHD           aardvark") +
             " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl\n",
         1},
        {"unlisted", unlisted, 0},
        {"zzz", unlisted, 1}, // beyond the last: the search ends on the second-to-last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("find " + c.text);
        const ToolRun run = runTool({"find", c.text, "list"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.line);
        // The note that the entry is only the nearest goes to standard error, so standard output
        // has the same form in both cases.
        if (c.status == 0)
            EXPECT_TRUE(run.err.empty()) << run.err;
        else
            EXPECT_EQ(run.err,
                      "tarvolique-index: no entry equals '" + c.text +
                          "'; shown is the nearest one, which the viewer's search finds\n");
    }
}

// Messages quote the user's word as typed where the terminal takes UTF-8; a byte that is no
// character there, and characters that would hide or reorder the text around them, stay escaped.
TEST_F(IndexTool, MessagesQuoteTheWordAsTypedInAUtf8Locale) {
    // Without an index the tool adds a note about it to standard error, and the exact comparison
    // below would fail.
    ASSERT_EQ(build().status, 0);
    // \xC3 opens a two-byte character, but "(" cannot continue it, so the one byte is escaped and
    // "(" stays. The literal with "cd" is split because a hex escape takes every hex digit after
    // it, and c and d are such digits.
    const struct {
        const char* locale;
        std::string word, quoted;
    } cases[] = {
        {"C.UTF-8", "Étude", "'Étude'"},
        {"C", "Étude", "'\\xC3\\x89tude'"},
        {"C.UTF-8", "\xC3(x", "'\\xC3(x'"},          // a cut-short character
        {"C.UTF-8", "a\xC2\x85z", "'a\\xC2\\x85z'"}, // a C1 control
        {"C.UTF-8",
         "ab\xE2\x80\xAE"
         "cd",
         "'ab\\xE2\\x80\\xAEcd'"},                            // right-to-left override
        {"C.UTF-8", "w\xE2\x80\x8Bz", "'w\\xE2\\x80\\x8Bz'"}, // zero-width space
    };
    const char* const before = std::getenv("LC_ALL");
    // Copied, because setenv may overwrite or move the text that getenv points to. `before` still
    // tells a variable that was unset from one that was empty.
    const std::string kept = before ? before : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.quoted);
        ::setenv("LC_ALL", c.locale, 1);
        // None of these words is in the list, so each run ends with status 1 and a message that
        // quotes the word.
        const ToolRun run = runTool({"find", c.word, "list"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tarvolique-index: no entry equals " + c.quoted +
                               "; shown is the nearest one, which the viewer's search finds\n");
    }
    // The environment belongs to the whole test process, so it is put back for the tests that
    // follow.
    if (before)
        ::setenv("LC_ALL", kept.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

// On a read-only disk each build names the index it could not write and the real reason.
TEST_F(IndexTool, AReadOnlyDiskIsNamedByEachBuild) {
    const std::string list = readFile(listPath);
    // The line index is already there in the --ngrams case, so the n-gram index is the one left to
    // write and the message must name it. With --force the line index is there as well but has to
    // be written again.
    const struct {
        bool lineIndexThere;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {false, {"build", "ro"}, "(the line index is written beside the word list)"},
        {true, {"build", "--force", "ro"}, "(the line index is written beside the word list)"},
        {true, {"build", "--ngrams", "ro"}, "(the n-gram index is written beside the word list)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The first function fills the folder while it can be written, and the second runs the
        // tool on it once it is read-only. Both start inside "ro", which is why the list is
        // written by its bare name and the index is built in ".".
        const ReadOnlyRun run = runInReadOnlyFolder(
            "ro",
            [&] {
                writeFile(wordlistName, list);
                if (c.lineIndexThere) runProgram(TARVOLIQUE_INDEX_BIN, {"build", "."}, "/dev/null");
            },
            [&] {
                // The tool's streams go to files of the writable folder above.
                if (::chdir("..") != 0) return false;
                const ToolRun tool = runTool(c.args);
                // The whole of standard error is compared, so a second message or another reason
                // fails the case.
                return tool.status == 2 &&
                       tool.err == "tarvolique-index: ro: Read-only file system " + c.err + "\n";
            });
        // Not every system lets the test mount a folder read-only. The test is then skipped, not
        // failed.
        if (run == ReadOnlyRun::notPossible) GTEST_SKIP() << "no read-only mount can be made here";
        EXPECT_EQ(run, ReadOnlyRun::passed) << readFile("stderr.txt");
        // The next case fills a folder of the same name, so no index of this one may be left in
        // it.
        fs::remove_all("ro");
    }
}

TEST_F(IndexTool, FindAndGrepRefuseAnIndexOlderThanItsWordList) {
    ASSERT_EQ(build().status, 0);
    // The list is replaced after the index was built.
    const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // The index gets a fixed time in the past and the list the present one. The bytes of both
    // still match, so the times alone must make the tool refuse.
    const timespec earlier[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), earlier, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, listPath.c_str(), later, 0), 0);
    // Both commands read the index, so each must refuse it with nothing on standard output and the
    // rebuild command in its message.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"find", "hello", "list"},
                                                 std::vector<std::string>{"grep", "h*", "list"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun refused = runTool(args);
        EXPECT_NE(refused.status, 0);
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_NE(refused.err.find("not built from the word list"), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("build --force"), std::string::npos) << refused.err;
    }
    // Rebuilt, it answers again.
    ASSERT_EQ(build(true).status, 0);
    // Status 0 from both shows that the forced build gave the index the list's time again.
    EXPECT_EQ(runTool({"find", "hello", "list"}).status, 0);
    EXPECT_EQ(runTool({"grep", "h*", "list"}).status, 0);
}

TEST_F(IndexTool, FindAllPrintsEveryEqualEntry) {
    ASSERT_EQ(build().status, 0);
    // The first 13 characters of each output line are its counter: ten digits and three commas. No
    // output gives an empty vector.
    auto counters = [](const std::string& out) {
        std::vector<std::string> numbers;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            numbers.push_back(line.substr(0, 13));
        return numbers;
    };
    // Equal means equal with case ignored, so "hello" finds the AHD and the OED entry. The first
    // and last entries test the search at both ends of the list. Unlike plain find, --all shows no
    // nearest entry: "hellp" prints nothing and exits with 1.
    const struct {
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"hello", {"0,000,000,004", "0,000,000,005"}}, // two corpora, one word
        {"HELP", {"0,000,000,006"}},
        {"aardvark", {"0,000,000,001"}}, // the first entry
        {"zebra", {"0,000,000,010"}},    // the last one
        {"hellp", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("find --all " + c.text);
        const ToolRun run = runTool({"find", "--all", c.text, "list"});
        EXPECT_EQ(counters(run.out), c.entries);
        EXPECT_EQ(run.status, c.entries.empty() ? 1 : 0);
        EXPECT_EQ(run.err,
                  c.entries.empty() ? "tarvolique-index: no entry equals '" + c.text + "'\n" : "");
    }
    // The short option equals the long one, and it may stand before or after the operands.
    EXPECT_EQ(runTool({"find", "-a", "hello", "list"}).out,
              runTool({"find", "hello", "list", "--all"}).out);
}

// Before the index is built, find answers from the list's own lines, landing where the index's
// search lands; the counter shows the number the list's first megabytes give, or the mark. check
// holds the list alone to the layout and the order. Each says once that the index is missing.
TEST_F(IndexTool, FindAndCheckAnswerBeforeTheIndexIsBuilt) {
    // Words that are there, that fall between two entries and that lie before or beyond all of
    // them, with the empty word and the other output forms, so that both ways of searching must
    // land alike at each kind of place.
    const std::vector<std::vector<std::string>> finds = {
        {"find", "hello", "list"},
        {"find", "HeLLo", "list"},
        {"find", "hellp", "list"},
        {"find", "a", "list"},
        {"find", "zzz", "list"},
        {"find", "", "list"},
        {"find", "--all", "hello", "list"},
        {"find", "--all", "hellp", "list"},
        {"find", "--words", "kettle", "list"},
        {"find", "-a", "-w", "hello", "list"},
    };
    const std::string note = "tarvolique-index: " + indexShown +
                             ": no line index yet, so the word list itself was read; the index "
                             "makes the next run faster (build it with: tarvolique-index build "
                             "list)\n";
    // Kept until the index is built. These runs must come first, since a find with the index there
    // would no longer read the list itself.
    std::vector<ToolRun> withoutIndex;
    for (const auto& args : finds)
        withoutIndex.push_back(runTool(args));
    const ToolRun checked = runTool({"check", "list"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "ok: 10 lines in the layout and in key order\n");
    // Just the end is compared, because check first warns of the code ZZZ in the fixture, which
    // the legend does not know.
    EXPECT_TRUE(checked.err.ends_with("tarvolique-index: " + indexShown +
                                      ": no line index yet, so only the word list was checked "
                                      "(build it with: tarvolique-index build list)\n"))
        << checked.err;
    // Reading the list directly must not build an index on the side.
    EXPECT_FALSE(fs::exists(indexPath));

    ASSERT_EQ(build().status, 0);
    // Each command runs again with the index. Status and standard output must be the same, and
    // standard error must differ by the note alone, placed after the other messages.
    for (size_t i = 0; i < finds.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(finds[i]));
        const ToolRun indexed = runTool(finds[i]);
        EXPECT_EQ(withoutIndex[i].status, indexed.status);
        EXPECT_EQ(withoutIndex[i].out, indexed.out);
        EXPECT_EQ(withoutIndex[i].err, indexed.err + note);
    }
    EXPECT_EQ(runTool({"find", "--words", "kettle", "list"}).out, "kettle\n");

    // Beyond the list's first 8 MiB only the index knows an entry's number.
    std::string big;
    // Each line is 14 + 8 + 1 = 23 bytes, so 400,000 lines make 9,200,000 bytes, more than the
    // 8,388,608 of 8 MiB. The last line therefore lies beyond the part that is counted. The seven
    // digits keep the lines in key order.
    for (int n = 0; n < 400000; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "AHD           w%07d\n", n);
        big += line;
    }
    // Removed, since an index older than the list would be refused instead of being counted as
    // missing.
    fs::remove(indexPath);
    writeFile(listPath, big);
    const ToolRun far = runTool({"find", "w0399999", "list"});
    EXPECT_EQ(far.status, 0) << far.err;
    // The mark is 13 characters wide like a counter, so the columns after it stay in place.
    EXPECT_TRUE(far.out.starts_with("  not counted  AHD           w0399999 ")) << far.out;
    // Entries count from 1 and n from 0, so w0000002 is entry 3. It lies near the start and its
    // number is known without the index.
    EXPECT_EQ(runTool({"find", "w0000002", "list"}).out.substr(0, 13), "0,000,000,003");
    ASSERT_EQ(build().status, 0);
    // The same word as above, now with its number: n = 399999 is entry 400,000.
    EXPECT_TRUE(runTool({"find", "w0399999", "list"}).out.starts_with("0,000,400,000  "));

    // The order and the layout are checked without the index as with it.
    fs::remove(indexPath);
    writeFile(listPath, "AHD           zebra\nAHD           apple\n");
    // An order error gives status 1, as with the index, and the message names the earlier line
    // whose key the later one had to reach.
    const ToolRun unsorted = runTool({"check", "list"});
    EXPECT_EQ(unsorted.status, 1);
    EXPECT_TRUE(contains(unsorted.err, listShown + ": line 2: expected a key from 'zebra' (line 1) "
                                                   "on, found 'apple'"))
        << unsorted.err;
}

// The build holds every line's key to the one before it, as check does, and warns of the first
// line out of order after it has built the index all the same.
TEST_F(IndexTool, BuildWarnsOfTheFirstLineOutOfKeyOrder) {
    auto lines = [](std::initializer_list<std::string> words) {
        std::string list;
        for (const std::string& word : words)
            list += "AHD           " + word + "\n";
        return list;
    };
    // Past the first block of records the build hands to its writer.
    std::string longList;
    // Counting from 100000 gives every word six digits, so the order of the numbers is also the
    // order of the keys.
    for (int n = 0; n < 30000; ++n)
        longList += "AHD           w" + std::to_string(100000 + n) + "\n";
    std::string lateBreak = longList;
    lateBreak.replace(lateBreak.find("w125000"), 7, "w000000");
    const struct {
        const char* name;
        std::string list;
        int64_t line; // 0: in order
    } cases[] = {
        {"sorted", lines({"apple", "Apple", "BANANA", "banana", "cherry"}), 0},
        {"capitals fold before they compare", lines({"Zebra", "zebra", "ZOO"}), 0},
        {"a prefix first", lines({"ab", "ab" + std::string(1, '\x01'), "ab c", "ab!"}), 0},
        {"bytes above 127 last", lines({"zz", "\xC3\xA9tude", "\xFF"}), 0},
        {"out of order at line 2", lines({"zebra", "apple"}), 2},
        {"a capital sorted as a byte", lines({"apple", "Bee", "ant"}), 3},
        {"the longer key first", lines({"abc", "ab"}), 2},
        {"late in the list", lateBreak, 25001},
        {"long and sorted", longList, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(listPath, c.list);
        // Forced, because each case replaces the list and the index of the case before is still
        // there.
        const ToolRun built = build(true);
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_TRUE(contains(built.out, "built ")) << built.out;
        const ToolRun checked = runTool({"check", "list"});
        const std::string atLine = listShown + ": line " + std::to_string(c.line) + ": ";
        if (c.line == 0) {
            // For a sorted list just the order warning is ruled out, so a warning about something
            // else would not fail the case.
            EXPECT_FALSE(contains(built.err, "sorted by key")) << built.err;
            EXPECT_EQ(checked.status, 0) << checked.err;
        } else {
            EXPECT_TRUE(contains(built.err, "tarvolique-index: warning: " + atLine)) << built.err;
            EXPECT_TRUE(contains(built.err, "the list is not sorted by key, so a lookup may land "
                                            "away from its word (see: tarvolique-index check "
                                            "list)"))
                << built.err;
            // check must name the same line as the build did, so both have to agree on where the
            // order breaks.
            EXPECT_TRUE(contains(checked.err, atLine)) << checked.err;
        }
    }
}

TEST_F(IndexTool, DoubleDashEndsTheOptions) {
    // Two words that look like options. By their bytes "--all" comes before "-x" and "-x" before
    // "apple", so they are entries 1, 2 and 3 and the list is in key order.
    writeFile(listPath, "AHD           --all\nAHD           -x\nAHD           apple\n");
    ASSERT_EQ(build(true).status, 0);
    // In the last case "--all" before the "--" is still the option and "-x" after it is the word,
    // so entry 2 is printed.
    const struct {
        std::vector<std::string> args;
        std::string counter;
    } cases[] = {
        {{"find", "--", "-x", "list"}, "0,000,000,002"},
        {{"find", "--", "--all", "list"}, "0,000,000,001"},
        {{"find", "--all", "--", "-x", "list"}, "0,000,000,002"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out.substr(0, 13), c.counter) << run.out;
    }
    // The same word without "--" is taken as an unknown option.
    EXPECT_EQ(runTool({"find", "-x", "list"}).status, 2);
}

TEST_F(IndexTool, AWriteErrorOnStandardOutputIsToldOnceAndExitsWithTwo) {
    // Built first, so that find, check and grep reach the point where they print and do not
    // complain about the index.
    ASSERT_EQ(build().status, 0);
    // Long and short outputs alike. A few bytes may sit in a buffer until the program ends, so the
    // tool must also notice an error when it flushes the last of them.
    const std::vector<std::vector<std::string>> commands = {
        {"--version"},
        {"--help"},
        {"find", "--help"},
        {"find", "hello", "list"},
        {"find", "--all", "hello", "list"},
        {"check", "list"},
        {"build", "list", "--force"},
        {"grep", "*", "list"},
        {"grep", "--count", "*", "list"},
    };
    for (const auto& args : commands) {
        // /dev/full can be opened, but each write to it fails with "No space left on device".
        const ToolRun run = runTool(args, "/dev/full");
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        // The failure is told once, with its reason (check may warn about the list first).
        const std::string told = "tarvolique-index: standard output: No space left on device\n";
        EXPECT_TRUE(run.err.ends_with(told)) << run.err;
        // The first and the last place found are the same, so the failure is named once.
        EXPECT_EQ(run.err.find("standard output"), run.err.rfind("standard output")) << run.err;
    }
}

TEST_F(IndexTool, CheckNamesTheFirstBadLineAndWhatWasExpected) {
    ASSERT_EQ(build().status, 0);
    const std::string good = readFile(indexPath);
    const std::string list = readFile(listPath);
    std::string altered = good;
    // Record 5 starts at 4 * 47 = 188, so the byte at 208 is its 21st. The size stays right, and
    // only a comparison of the records can find the change.
    altered[4 * 47 + 20] = 'X';
    // Line 2 becomes "azured", which sorts after line 3's "apple".
    std::string outOfOrder = list;
    outOfOrder.replace(outOfOrder.find("abacus"), 6, "azured");
    auto withLine3 = [&](const std::string& line) {
        std::string changed = list;
        const size_t start = changed.find("BNC");
        return changed.replace(start, changed.find('\n', start) - start, line);
    };
    const std::string atLine = listShown + ": line 3: ";

    // An empty `index` means one built from the case's own list, as the order test needs. Cutting
    // 50 of 470 bytes leaves 420, which is 8 records (376 bytes) and part of a ninth. The NUL case
    // gives its length, 20, because the text would otherwise end at the NUL, which is byte 14 + 3
    // = 17. An empty list cannot be checked at all, so it gives status 2 and not 1.
    const struct {
        const char* name;
        std::string index, list;
        int status;
        std::string message;
    } cases[] = {
        {"intact", good, list, 0,
         "warning: 1 line has a corpus code the viewer's legend does not know, the first 'ZZZ' "
         "on line 9"},
        {"record 5 altered", altered, list, 1,
         indexShown + ": record 5 differs from line 5 of the word list"},
        {"index cut in record 9", good.substr(0, good.size() - 50), list, 1,
         indexShown + ": ends before line 9 of the word list: it holds 8 whole records"},
        {"one record too many", good + good.substr(0, 47), list, 1,
         indexShown + ": holds more than the 10 records of the word list"},
        {"list out of order", "", outOfOrder, 1,
         atLine + "expected a key from 'azured' (line 2) on, found 'apple'"},
        {"code in lower case", good, withLine3("bnc           apple"), 1,
         atLine + "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, "
                  "found 'bnc': 'bnc           apple'"},
        {"no code", good, withLine3("12,apple"), 1,
         atLine + "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, "
                  "found '12,'"},
        {"empty line", good, withLine3(""), 1,
         atLine + "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, "
                  "found ''"},
        {"word too early", good, withLine3("BNC apple"), 1,
         atLine + "expected the word from byte 15, found a line of only 9 bytes"},
        {"word too late", good, withLine3("BNC             apple"), 1,
         atLine + "expected the word from byte 15, found a space there and the word at byte 17"},
        {"no word", good, withLine3("BNC" + std::string(20, ' ')), 1,
         atLine + "expected the word from byte 15, found only spaces there"},
        {"word too long", good, withLine3("BNC           " + std::string(40, 'a')), 1,
         atLine + "expected at most 45 bytes (a word of at most 31 bytes from byte 15), found "
                  "54 bytes"},
        {"control bytes", good, withLine3(std::string("\x01\xff", 2) + "C           apple"), 1,
         atLine + "expected a three-letter corpus code in capitals such as AHD in bytes 1-3, "
                  "found '\\x01\\xFFC'"},
        {"a NUL byte in the word", good, withLine3(std::string("BNC           ap\0ple", 20)), 1,
         atLine + "expected no NUL byte, found one at byte 17: 'BNC           ap\\x00ple'"},
        {"an empty list", good, "", 2, listShown + ": the word list is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(listPath, c.list);
        // The list must be written before either branch: a build reads it, and the other branch
        // copies its modification time.
        if (c.index.empty()) {
            ASSERT_EQ(build(true).status, 0);
        } else {
            writeFile(indexPath, c.index);
            // Marked as the list's, as a build would: only the bytes differ.
            struct stat list;
            ASSERT_EQ(::stat(listPath.c_str(), &list), 0);
            // Set after the index is written, since the write itself changes the time. UTIME_OMIT
            // leaves the access time as it is.
            const timespec times[2] = {{0, UTIME_OMIT}, list.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), times, 0), 0);
        }
        const ToolRun run = runTool({"check", "list"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        // The intact list passes with status 0 although its unknown code ZZZ is warned of on
        // standard error. Any other result leaves standard output empty, so "ok" cannot appear
        // beside an error.
        if (c.status == 0)
            EXPECT_EQ(run.out, "ok: 10 lines in the layout and in key order, matched record for "
                               "record by the index\n");
        else
            EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST_F(IndexTool, SampleListMakerPrintsItsHelpOnStandardOutput) {
    const ToolRun help = runProgram(MAKE_SAMPLE_WORDLIST_BIN, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: make-sample-wordlist OUTPUT [DICT_DIR]")) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
    // Too few operands, too many and an unknown option each give status 2 and a hint, with nothing
    // on standard output.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"},
                             std::vector<std::string>{"--bogus", "out"}}) {
        const ToolRun wrong = runProgram(MAKE_SAMPLE_WORDLIST_BIN, args);
        EXPECT_EQ(wrong.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(contains(wrong.err, "Try 'make-sample-wordlist --help'.")) << wrong.err;
        EXPECT_TRUE(wrong.out.empty());
    }
    // The wrong calls named "a" and "out" as output files. Neither may exist, so the arguments
    // must be checked before the output is opened.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"list", "stderr.txt", "stdout.txt"}));
}

} // namespace
