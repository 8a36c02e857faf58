// tarvolique-index, run as a user runs it: its three commands on a small word list, its usage
// and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/index_preparation.h"
#include "wordlist/line_index.h"
#include "wordlist/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool with arguments; its standard streams go to files of the test directory.
ToolRun runTool(const std::vector<std::string>& args) {
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(TARVOLIQUE_INDEX_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TARVOLIQUE_INDEX_BIN, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile("stdout.txt");
    run.err = readFile("stderr.txt");
    return run;
}

// The fixture list in "list/", under the word list's name.
class IndexTool : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory("list");
        fs::copy_file(fs::path(TEST_DATA_DIR) / "wordlist" / "small.sorted", listPath);
    }
    ToolRun build(bool force = false) {
        return force ? runTool({"build", "list", "--force"}) : runTool({"build", "list"});
    }

    WordlistTestDir dir;
    const fs::path listPath = fs::path("list") / wordlistName;
    const fs::path indexPath = fs::path("list") / lineIndexName;
};

TEST_F(IndexTool, WrongUsageExitsWithTwoAndAHint) {
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"frobnicate"},
        {"find"},
        {"find", "a", "list", "more"},
        {"check", "a", "b"},
        {"build", "--bogus"},
        {"build", "list", "other"},
    };
    for (const auto& args : usages) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("tarvolique-index --help"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tarvolique-index build [DIR] [--force]", 0), 0u);
}

TEST_F(IndexTool, MissingFilesFailWithAMessage) {
    fs::create_directory("empty");
    const std::vector<std::vector<std::string>> commands = {
        {"build", "empty"},
        {"find", "hello", "empty"},
        {"check", "empty"},
        {"check", "list"}, // a word list but no index
        {"find", "hello", "no-such-directory"},
    };
    for (const auto& args : commands) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1) << ::testing::PrintToString(args);
        EXPECT_FALSE(run.err.empty()) << ::testing::PrintToString(args);
    }
    // Unlike the viewer, the tool leaves no empty word list behind.
    EXPECT_TRUE(fs::is_empty("empty"));
    EXPECT_FALSE(fs::exists(indexPath));
}

TEST_F(IndexTool, BuildWritesTheViewersIndexAndReplacesItOnlyWhenForced) {
    const ToolRun first = build();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.err.empty()); // no progress bar when not on a terminal
    EXPECT_NE(first.out.find("10 records"), std::string::npos) << first.out;

    // The viewer's own build of the same list gives the same bytes.
    fs::create_directory("viewer");
    fs::copy_file(listPath, fs::path("viewer") / wordlistName);
    fs::current_path("viewer");
    EXPECT_EQ(prepareLineIndex(), 10);
    const std::string viewerIndex = readFile(lineIndexName);
    fs::current_path(dir.path());
    EXPECT_EQ(readFile(indexPath), viewerIndex);
    EXPECT_EQ(viewerIndex.size(), 10u * 47);

    writeFile(indexPath, "stale");
    const ToolRun refused = build();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(indexPath), "stale");

    EXPECT_EQ(build(true).status, 0);
    EXPECT_EQ(readFile(indexPath), viewerIndex);
    EXPECT_EQ(dir.listing(),
              (std::vector<std::string>{"list", "stderr.txt", "stdout.txt", "viewer"}));
    EXPECT_EQ(std::distance(fs::directory_iterator("list"), fs::directory_iterator()), 2);
}

TEST_F(IndexTool, FindPrintsTheEntryTheBrowserOpensOn) {
    ASSERT_EQ(build().status, 0);
    auto padded = [](std::string text) { return text + std::string(45 - text.size(), ' '); };
    const std::string hello = "0,000,000,004  " + padded("AHD           hello") +
                              " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl\n";
    const struct {
        std::string text, line;
    } cases[] = {
        {"hello", hello},
        {"HeLLo", hello},
        {"hellp", "0,000,000,005  " + padded("OED           Hello") +
                      " Oxford_English_Dictionary_2_(En-En).dsl\n"},
        {"a", "0,000,000,001  " + padded("AHD           aardvark") +
                  " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl\n"},
        // A code the legend does not know: no corpus name.
        {"unlisted", "0,000,000,009  ZZZ           unlisted\n"},
        {"zzz", "0,000,000,009  ZZZ           unlisted\n"}, // beyond the last: second-to-last
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool({"find", c.text, "list"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.line) << "find " << c.text;
    }
}

TEST_F(IndexTool, FindRefusesAnIndexOlderThanItsWordList) {
    ASSERT_EQ(build().status, 0);
    // The list is replaced after the index was built.
    const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    const timespec earlier[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), earlier, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, listPath.c_str(), later, 0), 0);
    const ToolRun refused = runTool({"find", "hello", "list"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("older than the word list"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("build --force"), std::string::npos) << refused.err;
    // Rebuilt, it answers again.
    ASSERT_EQ(build(true).status, 0);
    EXPECT_EQ(runTool({"find", "hello", "list"}).status, 0);
}

TEST_F(IndexTool, CheckNamesTheFirstBadLine) {
    ASSERT_EQ(build().status, 0);
    const std::string good = readFile(indexPath);
    const std::string list = readFile(listPath);
    std::string altered = good;
    altered[4 * 47 + 20] = 'X';
    // Line 2 becomes "azured", which sorts after line 3's "apple".
    std::string outOfOrder = list;
    outOfOrder.replace(outOfOrder.find("abacus"), 6, "azured");

    const struct {
        const char* name;
        std::string index, list;
        int status;
        std::string message;
    } cases[] = {
        {"intact", good, list, 0, ""},
        {"record 5 altered", altered, list, 1, "line 5:"},
        {"index cut in record 9", good.substr(0, good.size() - 50), list, 1, "line 9:"},
        {"one record too many", good + good.substr(0, 47), list, 1, "more than the 10 records"},
        {"list out of order", "", outOfOrder, 1, "line 3:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(listPath, c.list);
        if (c.index.empty())
            ASSERT_EQ(build(true).status, 0);
        else
            writeFile(indexPath, c.index);
        const ToolRun run = runTool({"check", "list"});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0)
            EXPECT_NE(run.out.find("10 records"), std::string::npos) << run.out;
        else
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
