// tarvolique-index import, run as a user runs it: word files made a list that `sort -u` and
// `check` agree with, a list already there merged or refused, a sort larger than its memory, and
// a full disk or a stop that leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tool_run.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The paths are relative, so they resolve in the current directory, and a test makes its
// WordlistTestDir before it touches any of them. The tool is given "list" as its folder and prints
// these names after "list/".
const std::string list = wordlistName, index = lineIndexName;
const fs::path listPath = fs::path("list") / wordlistName;
const fs::path indexPath = fs::path("list") / lineIndexName;

// A list line of `word` under `code`, as the layout has it.
std::string line(const std::string& word, const std::string& code = "OWN") {
    // Three bytes of code and eleven spaces put the word at byte 15, so a `code` of any other
    // length would shift the word out of the layout.
    return code + std::string(11, ' ') + word;
}

// Starts `tarvolique-index import ARGS` with standard input from the descriptor `in` (closed in
// the parent by the caller), output in files, the signals at their defaults, after `inChild`.
pid_t startImport(const std::vector<std::string>& args, int in,
                  const std::function<void()>& inChild = {}) {
    // The child must not return into the test. It ends in execv or, if that fails, in _exit(127),
    // which skips the exit handlers and buffered output copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in, 0);
        ::dup2(::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // A signal ignored by the test's parent stays ignored across execv, so the defaults are
        // set here. What the tests then see of SIGTERM or SIGXFSZ is the tool's own handling.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            ::signal(s, SIG_DFL);
        // Run last before execv, because limits set here carry over to the tool while the test
        // process keeps its own.
        if (inChild) inChild();
        // The pointers go into the strings of `args`, which outlive the execv call. The null
        // pointer added at the end is what execv needs to find the end of the list.
        std::vector<char*> argv{const_cast<char*>(TARVOLIQUE_INDEX_BIN),
                                const_cast<char*>("import")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TARVOLIQUE_INDEX_BIN, argv.data());
        ::_exit(127);
    }
    return child;
}

// Its exit status (128 + the signal that ended it), within a generous minute.
int exitOf(pid_t child) {
    int status = 0;
    // The -1 returned after a timeout equals no status a test expects, so the caller's own check
    // fails too.
    if (!waitForChildWithin(child, status)) {
        ADD_FAILURE() << "import did not end within a minute";
        return -1;
    }
    // A tool ended by SIGTERM (15) gives 143, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// import ARGS with `input` on standard input; its status and what it printed.
ToolRun runImport(const std::vector<std::string>& args, const std::string& input = {},
                  const std::function<void()>& inChild = {}) {
    // Written even when `input` is empty, so the tool meets an end of file instead of the test's
    // own standard input.
    writeFile("stdin.txt", input);
    const int in = ::open("stdin.txt", O_RDONLY);
    ToolRun run;
    run.status = exitOf(startImport(args, in, inChild));
    ::close(in);
    // Read after exitOf has waited, when the tool has finished writing to both files.
    run.out = readFile("stdout.txt");
    run.err = readFile("stderr.txt");
    return run;
}

// The lines of `text` through `LC_ALL=C sort OPTIONS`.
std::string sorted(const std::string& text, const char* options = "") {
    writeFile("to-sort.txt", text);
    // LC_ALL=C compares bytes, so the result does not depend on the locale the tests run in.
    const std::string command =
        std::string("LC_ALL=C sort ") + options + " to-sort.txt > sorted.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile("sorted.txt");
}

// The last line gets its LF too, as `sort` writes it, so the texts can be compared whole.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// The list in "list/" holds each of `expected` once (as `sort -u` has them), and `check` finds
// its layout, order and index right.
void expectList(const std::vector<std::string>& expected) {
    // The list's side is sorted without -u, so a repeated line in it makes the two sides differ.
    // Sorting hides the list's own order, which `check` judges below.
    EXPECT_EQ(sorted(readFile(listPath)), sorted(joined(expected), "-u"));
    const ToolRun check = runProgram(TARVOLIQUE_INDEX_BIN, {"check", "list"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(check.out.starts_with("ok: ")) << check.out;
}

// Directory iteration has no set order, so the names are sorted by bytes. Expected listings must
// be written in that order.
std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IndexImport, WordFilesMakeTheListSortUniqAndCheckAgreeWith) {
    // Both words are too long for 31 bytes. The 40 x's are cut to 31, but a cut of the é word at
    // byte 31 would split its sixteenth character, so 15 characters, 30 bytes, remain.
    const std::string x40(40, 'x'), e16 = [] {
        std::string e;
        for (int i = 0; i < 16; ++i)
            e += "\xC3\xA9"; // é: 32 bytes, one too many
        return e;
    }();
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> args; // before DIR
        std::string input;             // standard input
        std::vector<std::string> expected;
        std::string warnings; // standard error
    } cases[] = {
        {"repeats within and across files, CR LF, any case, no last LF",
         {{"a.txt", "pear\r\nApple\napple\npear\n"}, {"b.txt", "apple\r\nfig"}},
         {"a.txt", "b.txt"},
         "",
         {line("pear"), line("Apple"), line("apple"), line("fig")},
         ""},
        {"standard input among the files",
         {{"a.txt", "kiwi\n"}},
         {"a.txt", "-"},
         "lime\r\nkiwi\n",
         {line("kiwi"), line("lime")},
         ""},
        {"each --corpus group's files under its code, the same word under each",
         {{"a.txt", "oak\n"}, {"b.txt", "elm\n"}, {"c.txt", "oak\nelm\n"}},
         {"a.txt", "--corpus", "BNC", "b.txt", "c.txt", "--corpus", "ZZZ", "a.txt"},
         "",
         {line("oak"), line("elm", "BNC"), line("oak", "BNC"), line("oak", "ZZZ")},
         ""},
        {"lines already in the layout kept with their own codes",
         {{"a.txt", "AHD           hello\nBNC 0,000,042 world\nAHD           hello\nhello\n"
                    "USAmericanization\n"}},
         {"a.txt"},
         "",
         {"AHD           hello", "BNC 0,000,042 world", line("hello"), line("USAmericanization")},
         ""},
        {"long words cut at a character boundary, empty and invalid lines counted and skipped",
         {{"a.txt", "ok\n" + x40 + "\n\n \t \n\xFF\xFE\nnul" + std::string(1, '\0') + "byte\n" +
                        e16 + "\n  spaced out  \n"}},
         {"a.txt"},
         "",
         {line("ok"), line(x40.substr(0, 31)), line(e16.substr(0, 30)), line("spaced out")},
         "tarvolique-index: warning: 2 words longer than 31 bytes cut at a character boundary "
         "to 31 bytes at most (the first on a.txt line 2: '" +
             x40 +
             "')\n"
             "tarvolique-index: warning: 2 empty lines skipped (the first on a.txt line 3)\n"
             "tarvolique-index: warning: 2 lines not in UTF-8 (or holding a NUL byte) skipped "
             "(the first on a.txt line 5)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no list or word file of the case before can count as
        // input.
        WordlistTestDir dir;
        fs::create_directory("list");
        for (const auto& [name, text] : c.files)
            writeFile(name, text);
        std::vector<std::string> args = c.args;
        // DIR is the last operand, after every FILE and --corpus group.
        args.push_back("list");
        const ToolRun run = runImport(args, c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.warnings);
        EXPECT_TRUE(run.out.starts_with("wrote list/" + list + ": ")) << run.out;
        const std::string unique = sorted(joined(c.expected), "-u");
        // The tool must report the number of lines left after repeats are dropped, at 47 index
        // bytes each. The first case has four distinct lines, so 4 records and 188 bytes.
        const size_t lines = size_t(std::count(unique.begin(), unique.end(), '\n'));
        EXPECT_TRUE(run.out.ends_with("built list/" + index + ": " + std::to_string(lines) +
                                      " records, " + std::to_string(lines * 47) + " bytes\n"))
            << run.out;
        expectList(c.expected);
        // An exact listing, so a scratch file left by the sort would fail the test.
        EXPECT_EQ(folderListing("list"), (std::vector<std::string>{list, index}));
    }
}

TEST(IndexImport, AListThereIsMergedWithAddAndLeftAsItIsWithout) {
    WordlistTestDir dir;
    fs::create_directory("list");
    writeFile("a.txt", "pear\nfig\n");
    writeFile("b.txt", "apple\nfig\n");
    // An empty list, as a lookup without one leaves, counts as none.
    writeFile(listPath, "");
    // --ngrams makes the n-gram index as well, which the merge below must renew without being
    // given the option again.
    ASSERT_EQ(runImport({"--ngrams", "a.txt", "list"}).status, 0);
    const std::string first = readFile(listPath), firstIndex = readFile(indexPath);

    // Without --add the import is refused with status 2 and both files keep their bytes, though
    // b.txt has a new word to offer.
    const ToolRun refused = runImport({"b.txt", "list"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tarvolique-index: list/" + list +
                               ": a word list is already there (add the words to it with: "
                               "tarvolique-index import --add)\n");
    EXPECT_EQ(readFile(listPath), first);
    EXPECT_EQ(readFile(indexPath), firstIndex);

    // Merged: each (code, word) once; the n-gram index that was there is made again for it.
    const ToolRun added = runImport({"--add", "b.txt", "list"});
    // Two words read and two lines there make four. "fig" is in both, so one repeat is dropped and
    // three lines remain.
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(added.out.starts_with("wrote list/" + list +
                                      ": 3 lines from 2 words read and 2 lines of the list, 1 "
                                      "repeat dropped\n"))
        << added.out;
    expectList({line("apple"), line("fig"), line("pear")});
    EXPECT_EQ(folderListing("list"), (std::vector<std::string>{list, index, list + ".ngrams"}));

    // A list with a line out of the layout is not merged into: nothing changes.
    const std::string bad = line("apple") + "\nhello\n";
    writeFile(listPath, bad);
    const ToolRun notMerged = runImport({"--add", "a.txt", "list"});
    EXPECT_EQ(notMerged.status, 2);
    EXPECT_TRUE(notMerged.err.starts_with("tarvolique-index: list/" + list +
                                          ": line 2: expected a three-letter corpus code"))
        << notMerged.err;
    EXPECT_EQ(readFile(listPath), bad);
}

// Random words, some of them more than once.
std::string randomWords(int count) {
    // The fixed seed gives the same words on each run of the same test program, so a failure can
    // be repeated.
    std::mt19937 random(20260101);
    std::string words;
    for (int i = 0; i < count; ++i) {
        // Words of 1 to 12 ASCII letters stay below the 31-byte limit, so none is cut or skipped.
        // The shortest ones bring the repeats.
        const int length = 1 + int(random() % 12);
        for (int j = 0; j < length; ++j)
            words += char((random() % 7 == 0 ? 'A' : 'a') + random() % 26);
        words += '\n';
    }
    return words;
}

TEST(IndexImport, ASortLargerThanItsMemoryGoesThroughRunsToTheSameList) {
    WordlistTestDir dir;
    // Words average 6.5 letters and an LF, so this is about 1.5 MB, far more than the 64K allowed
    // below.
    writeFile("words.txt", randomWords(200'000));
    fs::create_directory("whole");
    fs::create_directory("list");
    ASSERT_EQ(runImport({"words.txt", "whole"}).status, 0);
    const ToolRun small = runImport({"--memory", "64K", "words.txt", "list"});
    ASSERT_EQ(small.status, 0) << small.err;
    // Shows that the small import did go through runs. Without this check, equal lists would prove
    // nothing about merging them.
    EXPECT_NE(small.out.find(" runs on the disk)\n"), std::string::npos) << small.out;
    EXPECT_EQ(readFile(listPath), readFile(fs::path("whole") / list));
    // The words alone, as sort -u has them.
    std::string words;
    const std::string text = readFile(listPath);
    // `at` is the start of a line and its word starts 14 bytes on. For "OWN", eleven spaces and
    // "pear", the LF is at 18, so 18 - 0 - 14 = 4 bytes are taken.
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        words += text.substr(at + 14, lf - at - 14) + "\n";
        at = lf + 1;
    }
    // All words have the code OWN, so each may appear once. The left side is sorted without -u to
    // let a repeat show.
    EXPECT_EQ(sorted(words), sorted(readFile("words.txt"), "-u"));
    EXPECT_EQ(folderListing("list"), (std::vector<std::string>{list, index}));
}

TEST(IndexImport, AFullDiskOrAStopLeavesNothingBehind) {
    const auto fileSizeLimit = [] {
        // 65,536 bytes for each file, soft and hard limit alike. A write beyond it fails with
        // EFBIG, "File too large", once SIGXFSZ no longer ends the process, which stands in for a
        // full disk.
        const rlimit small = {1 << 16, 1 << 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool listThere;
        // How the message ends. Its start is the same in all cases and is checked apart, so what
        // stands between, such as the failed step of a run's write, is left open.
        std::string reason;
    } cases[] = {
        {"the list's write", {"words.txt", "list"}, false, ": not imported: File too large\n"},
        {"a run's write",
         {"--memory", "64K", "words.txt", "list"},
         false,
         " failed: File too large\n"},
        {"a merge into a list there",
         {"--add", "words.txt", "list"},
         true,
         ": not imported: File too large\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        // About 450 KB of words, so both a finished list and the data of the sort exceed the
        // limit. The test writes this file itself, outside the limit.
        writeFile("words.txt", randomWords(60'000));
        fs::create_directory("list");
        const std::string old = line("apple") + "\n";
        if (c.listThere) writeFile(listPath, old);
        // Taken before the run, so the same check serves an empty folder and one with a list: no
        // part of a list, index or run may be added.
        const std::vector<std::string> before = folderListing("list");
        const ToolRun run = runImport(c.args, {}, fileSizeLimit);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("tarvolique-index: list/" + list + ": not imported: "))
            << run.err;
        EXPECT_TRUE(run.err.ends_with(c.reason)) << run.err;
        EXPECT_EQ(folderListing("list"), before);
        if (c.listThere) {
            EXPECT_EQ(readFile(listPath), old);
        }
    }

    // Stopped while it waits for more of standard input, its runs already on the disk.
    WordlistTestDir dir;
    fs::create_directory("list");
    int pipeEnds[2];
    // The parent keeps the write end open until the tool has ended. The tool thus meets no end of
    // file and cannot finish before the signal.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = startImport({"--memory", "64K", "-", "list"}, pipeEnds[0]);
    ::close(pipeEnds[0]);
    const std::string words = randomWords(60'000);
    // The words are far more than a pipe usually holds, so this write returns after the tool has
    // read most of them.
    ASSERT_EQ(::write(pipeEnds[1], words.data(), words.size()), ssize_t(words.size()));
    const auto scratchThere = [] {
        for (const auto& entry : fs::directory_iterator("list"))
            if (entry.path().filename().string().starts_with(list + ".sort-")) return true;
        return false;
    };
    // The tool may still be sorting when the write returns, so the scratch entry is polled for,
    // with a limit that keeps a failed run from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!scratchThere() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(scratchThere());
    ::kill(child, SIGTERM);
    // 128 + 15 = 143. The message and the empty folder below show that the tool cleaned up before
    // it ended.
    EXPECT_EQ(exitOf(child), 128 + SIGTERM);
    ::close(pipeEnds[1]);
    EXPECT_EQ(readFile("stderr.txt"), "tarvolique-index: list/" + list +
                                          ": not imported: stopped by SIGTERM; nothing is "
                                          "left behind\n");
    EXPECT_TRUE(folderListing("list").empty());
}

} // namespace
