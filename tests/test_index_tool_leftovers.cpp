// tarvolique-index leaves nothing behind and never waits for ever: a build stopped by a signal
// or by a limit of the system removes its temporary file and says why, the temporary file of a
// build that no longer runs is removed by the next command, and a FIFO in place of the list or
// the index is refused at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "browse/jobs/background_ngrams.h"
#include "browse/view/index_preparation.h"
#include "tool_run.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the tool with its standard streams in files of the test directory, the signals at
// their defaults, after `inChild` has run in the child (to set limits).
pid_t startTool(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(TARVOLIQUE_INDEX_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TARVOLIQUE_INDEX_BIN, argv.data());
        ::_exit(127);
    }
    return child;
}

// The wait status of the child, which has a generous minute to end; one that does not is
// killed and fails the test.
int waitForExit(pid_t child) {
    int status = 0;
    if (!waitForChildWithin(child, status)) {
        ADD_FAILURE() << "the tool did not end within a minute";
        return -1;
    }
    return status;
}

int exitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The folder "list" with a one-line list whose line index (built by the tool, then grown to a
// 47 GiB hole and marked as the list's again) takes an n-gram build many seconds to read.
void makeListWithSlowIndex() {
    fs::create_directory("list");
    const fs::path list = fs::path("list") / wordlistName, index = fs::path("list") / lineIndexName;
    writeFile(list, "AHD           apple\n");
    ASSERT_EQ(exitStatusOf(waitForExit(startTool({"build", "list"}))), 0);
    struct stat listStat {};
    ASSERT_EQ(::stat(list.c_str(), &listStat), 0);
    const int fd = ::open(index.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(recordLength) << 30), 0);
    ASSERT_EQ(markIndexAsLists(fd, listStat), 0);
    ::close(fd);
}

// The temporary files beside the index in `folder`.
std::vector<std::string> partials(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".partial-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// A word list that takes the build many seconds to read while costing no disk: one long line of
// zero bytes, all hole.
void writeEndlessList(const fs::path& list) {
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 36), 0); // 64 GiB
    ::close(fd);
}

// Starts a build of the endless list in "list/" and waits until it writes its temporary file.
pid_t startEndlessBuild() {
    fs::create_directory("list");
    writeEndlessList(fs::path("list") / wordlistName);
    const pid_t child = startTool({"build", "list"});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (partials("list").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(partials("list").size(), 1u) << "the build did not start";
    return child;
}

TEST(IndexToolLeftovers, ABuildStoppedByASignalRemovesItsFileAndEndsByTheSignal) {
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        WordlistTestDir dir;
        const pid_t child = startEndlessBuild();
        ::kill(child, signal);
        const int status = waitForExit(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFile("stderr.txt").substr(readFile("stderr.txt").rfind("tarvolique-index:")),
                  "tarvolique-index: list/" + std::string(lineIndexName) +
                      ": not built: stopped by " + name + "; nothing is left behind\n");
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"list", "stderr.txt", "stdout.txt"}));
        EXPECT_EQ(std::distance(fs::directory_iterator("list"), fs::directory_iterator()), 1);
    }
}

// The n-gram build too: its line index here is a 64 GiB hole marked as the list's, which takes
// the build many seconds to read.
TEST(IndexToolLeftovers, AnNgramBuildStoppedByASignalRemovesItsFileAndEndsByTheSignal) {
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        WordlistTestDir dir;
        ASSERT_NO_FATAL_FAILURE(makeListWithSlowIndex());
        const std::vector<std::string> before = dir.listing();

        const pid_t child = startTool({"build", "--ngrams", "list"});
        // Its temporary file: the signal comes once it is there (its scratch file, made and
        // unnamed just after it, may be seen for a moment beside it).
        const fs::path partial = fs::path("list") / (ngrams + ".partial-" + std::to_string(child));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(partial) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(fs::exists(partial)) << "the build did not start";
        ::kill(child, signal);
        const int status = waitForExit(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(err.substr(err.rfind("tarvolique-index:")),
                  "tarvolique-index: list/" + ngrams + ": not built: stopped by " + name +
                      "; nothing is left behind\n");
        EXPECT_EQ(partials("list"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(fs::path("list") / ngrams));
    }
}

// The viewer leaves an n-gram build of the tool's alone: its temporary file is held, so it is
// neither taken for a leftover nor built a second time beside it.
TEST(IndexToolLeftovers, TheViewerLeavesTheToolsNgramBuildToFinish) {
    WordlistTestDir dir;
    ASSERT_NO_FATAL_FAILURE(makeListWithSlowIndex());

    const pid_t child = startTool({"build", "--ngrams", "list"});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (partials("list").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    const std::vector<std::string> building = partials("list");
    ASSERT_EQ(building.size(), 1u) << "the build did not start";
    {
        fs::current_path("list");
        BackgroundNgramBuild viewers([](const std::string&) { return std::optional<int64_t>(); });
        viewers.startWhenNeeded();
        fs::current_path("..");
        EXPECT_EQ(viewers.status().state, NgramBuildState::elsewhere);
        EXPECT_EQ(partials("list"), building);
    }
    ::kill(child, SIGTERM);
    waitForExit(child);
    EXPECT_EQ(partials("list"), std::vector<std::string>{});
}

// The temporary files of builds that cannot run any more (killed, the power lost), of the line
// index and of the n-gram index, go with the next command in that folder, even when their number
// now belongs to a running process; the file of a build that still runs stays.
TEST(IndexToolLeftovers, TheNextCommandRemovesTheFilesOfBuildsNoLongerRunning) {
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    const struct {
        const char* name;
        std::vector<std::string> args; // none: a lookup of the viewer
        bool ngramsThere;              // built before the leftovers are planted
        bool statusTold;               // the command's status is its usual 0 here
    } commands[] = {
        {"find", {"find", "apple", "list"}, false, true},
        {"grep", {"grep", "a*", "list"}, false, true},
        {"grep from the n-gram index", {"grep", "*ppl*", "list"}, true, true},
        {"check", {"check", "list"}, true, true},
        {"build", {"build", "list"}, false, true},
        {"build --force", {"build", "--force", "list"}, false, true},
        {"build --ngrams", {"build", "--ngrams", "list"}, false, true},
        // It ends early, the n-gram index being there (its status is told elsewhere).
        {"build --ngrams, the n-gram index there", {"build", "--ngrams", "list"}, true, false},
        {"a lookup", {}, false, true},
    };
    for (const auto& c : commands) {
        for (const std::string& index : {std::string(lineIndexName), ngrams}) {
            SCOPED_TRACE(std::string(c.name) + ", leftovers of " + index);
            WordlistTestDir dir;
            fs::create_directory("list");
            writeFile(fs::path("list") / wordlistName, "AHD           apple\n");
            if (c.name != std::string("build")) { // build then has an index to make
                ASSERT_EQ(exitStatusOf(waitForExit(startTool({"build", "list"}))), 0);
            }
            if (c.ngramsThere) {
                ASSERT_EQ(exitStatusOf(waitForExit(startTool({"build", "--ngrams", "list"}))), 0);
            }
            // Numbers of processes that run: this one, and the first of all.
            const fs::path left = "list/" + index + ".partial-" + std::to_string(::getpid());
            const fs::path reused = "list/" + index + ".partial-1";
            const fs::path running = "list/" + index + ".partial-999999";
            for (const fs::path& p : {left, reused, running})
                writeFile(p, std::string(470, 'x'));
            const int held = ::open(running.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

            if (c.args.empty()) {
                fs::current_path("list");
                EXPECT_EQ(prepareIndex().state, IndexState::ready);
                fs::current_path("..");
            } else {
                const int status = waitForExit(startTool(c.args));
                if (c.statusTold) {
                    EXPECT_EQ(exitStatusOf(status), 0) << readFile("stderr.txt");
                }
            }
            EXPECT_EQ(partials("list"), (std::vector<std::string>{running.filename().string()}));
            ::close(held);
        }
    }
}

// A list cut short or grown while its index builds: no index, the reason, exit 2, nothing left.
TEST(IndexToolLeftovers, AListChangedDuringTheBuildLeavesNoIndex) {
    const fs::path list = fs::path("list") / wordlistName;
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"cut to half", [&] { fs::resize_file(list, fs::file_size(list) / 2); }},
        {"grown", [&] { std::ofstream(list, std::ios::app) << "AHD           zz\n"; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        const pid_t child = startEndlessBuild();
        c.change();
        EXPECT_EQ(exitStatusOf(waitForExit(child)), 2);
        const std::string err = readFile("stderr.txt"); // after the layout's warnings
        EXPECT_EQ(err.substr(err.rfind("tarvolique-index:")),
                  "tarvolique-index: list/" + std::string(lineIndexName) +
                      ": not built: the word list changed while its "
                      "index was built (build it again with: "
                      "tarvolique-index build)\n");
        EXPECT_EQ(std::distance(fs::directory_iterator("list"), fs::directory_iterator()), 1);
    }
}

// A killed build leaves its file; the next command clears it.
TEST(IndexToolLeftovers, AKilledBuildsFileGoesWithTheNextCommand) {
    WordlistTestDir dir;
    const pid_t child = startEndlessBuild();
    ::kill(child, SIGKILL);
    waitForExit(child);
    ASSERT_EQ(partials("list").size(), 1u);
    const int status = waitForExit(startTool({"find", "x", "list"}));
    EXPECT_EQ(exitStatusOf(status), 2); // no index
    EXPECT_TRUE(partials("list").empty());
}

// A limit of the system fails the build with its reason and leaves nothing behind.
TEST(IndexToolLeftovers, ABuildPastALimitSaysWhyAndLeavesNothing) {
    std::string list;
    for (int i = 0; i < 20'000; ++i)
        list += "AHD           w" + std::to_string(100'000 + i) + "\n";
    const struct {
        const char* name;
        std::function<void()> limit;
        std::string reason;
    } cases[] = {
        {"a file size limit (ulimit -f)",
         [] {
             const rlimit small = {1 << 16, 1 << 16};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         "not built: File too large"},
        // Thread stacks as large as the main one's limit, which the address space cannot hold:
        // the writer thread cannot start.
        {"no room for a thread (ulimit -v)",
         [] {
             rlimit stack;
             ::getrlimit(RLIMIT_STACK, &stack);
             stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, rlim_t(1) << 32);
             const rlimit space = {rlim_t(256) << 20, rlim_t(256) << 20};
             ::setrlimit(RLIMIT_STACK, &stack);
             ::setrlimit(RLIMIT_AS, &space);
         },
         "not built: cannot start a thread: Resource temporarily unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (sanitized && std::string(c.name).find("thread") != std::string::npos) continue;
        WordlistTestDir dir;
        fs::create_directory("list");
        writeFile(fs::path("list") / wordlistName, list);
        const int status = waitForExit(startTool({"build", "list"}, c.limit));
        EXPECT_EQ(exitStatusOf(status), 2);
        EXPECT_EQ(readFile("stderr.txt"),
                  "tarvolique-index: list/" + std::string(lineIndexName) + ": " + c.reason + "\n");
        EXPECT_EQ(std::distance(fs::directory_iterator("list"), fs::directory_iterator()), 1);
    }
}

// A FIFO (or a device) in place of the list or the index is refused before it is opened: opening
// one for reading waits for a writer that never comes.
TEST(IndexToolLeftovers, AFifoInPlaceOfAFileIsRefusedAtOnce) {
    const std::string list = wordlistName, index = lineIndexName, ngrams = list + ".ngrams";
    const std::string refused = ": not a regular file\n";
    // The n-gram index is a help, not a need: grep warns and searches the list without it.
    const std::string setAside =
        ": not an n-gram index (not a regular file); the list was searched without it\n";
    const struct {
        std::string fifo;
        std::vector<std::string> args;
        int status;
        std::string err; // after "tarvolique-index: " (and "warning: ") and the file's path
    } cases[] = {
        {list, {"build", "list"}, 2, refused},
        {list, {"check", "list"}, 2, refused},
        {index, {"check", "list"}, 2, refused},
        {index, {"find", "apple", "list"}, 2, refused},
        {index, {"grep", "*p*", "list"}, 2, refused},
        {index, {"build", "list"}, 2, refused},
        {ngrams, {"grep", "*pp*", "list"}, 0, setAside},
        {ngrams, {"grep", "#####", "list"}, 0, setAside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " with a FIFO for " + c.fifo);
        WordlistTestDir dir;
        fs::create_directory("list");
        writeFile(fs::path("list") / wordlistName, "AHD           apple\n");
        if (c.fifo == ngrams) {
            ASSERT_EQ(waitForExit(startTool({"build", "list"})), 0);
        }
        const fs::path fifo = fs::path("list") / c.fifo;
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const int status = waitForExit(startTool(c.args));
        EXPECT_EQ(exitStatusOf(status), c.status);
        EXPECT_EQ(readFile("stderr.txt"), std::string("tarvolique-index: ") +
                                              (c.status == 0 ? "warning: " : "") + "list/" +
                                              c.fifo + c.err);
    }
}

// A link at the name of an index (a large index kept on another disk) stays whatever the build:
// the new file is written beside the link's target and renamed there, so the disk the user chose is
// the one written and nothing is left stranded; a link to nothing is built through when its folder
// is there, and named as a dangling link when it is not.
TEST(IndexToolLeftovers, LinksAtTheIndexesNamesAreKeptAndBuiltThrough) {
    const std::string index = lineIndexName, ngrams = std::string(wordlistName) + ".ngrams";
    const struct {
        const char* name;
        std::string link; // the name in list/ that is a link
        bool targetThere; // the link's target exists before the command
        std::vector<std::string> args;
        int status;
        std::string err; // a part of standard error; empty: none at all
    } cases[] = {
        {"a linked index rebuilt", index, true, {"build", "--force", "list"}, 0, ""},
        {"a dangling link at the index's name", index, false, {"build", "list"}, 0, ""},
        {"a linked n-gram index rebuilt",
         ngrams,
         true,
         {"build", "--ngrams", "--force", "list"},
         0,
         ""},
        {"a dangling link at the n-gram index's name",
         ngrams,
         false,
         {"build", "--ngrams", "list"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        fs::create_directory("list");
        fs::create_directory("disk");
        writeFile(fs::path("list") / wordlistName, "AHD           apple\nAHD           cherry\n");
        if (c.targetThere) {
            ASSERT_EQ(waitForExit(startTool({"build", "--ngrams", "list"})), 0);
            fs::rename(fs::path("list") / c.link, fs::path("disk") / c.link);
        } else if (c.link == ngrams) {
            ASSERT_EQ(waitForExit(startTool({"build", "list"})), 0);
        }
        fs::create_symlink(fs::path("..") / "disk" / c.link, fs::path("list") / c.link);
        const int status = waitForExit(startTool(c.args));
        EXPECT_EQ(exitStatusOf(status), c.status) << readFile("stderr.txt");
        EXPECT_EQ(readFile("stderr.txt"), "");
        EXPECT_TRUE(fs::is_symlink(fs::path("list") / c.link)) << "the link was replaced";
        EXPECT_TRUE(fs::is_regular_file(fs::path("disk") / c.link)) << "nothing written there";
        EXPECT_EQ(std::distance(fs::directory_iterator("disk"), fs::directory_iterator()), 1)
            << "a file left on the link's disk";
        // Everything answers through the link.
        EXPECT_EQ(waitForExit(startTool({"grep", "*err*", "list"})), 0);
        EXPECT_EQ(readFile("stderr.txt"), "");
        EXPECT_EQ(waitForExit(startTool({"check", "list"})), 0) << readFile("stderr.txt");
    }

    // A link into a folder that is not there: named as such, nothing built.
    WordlistTestDir dir;
    fs::create_directory("list");
    writeFile(fs::path("list") / wordlistName, "AHD           apple\n");
    fs::create_symlink("../nowhere/kept.ind", fs::path("list") / lineIndexName);
    EXPECT_EQ(exitStatusOf(waitForExit(startTool({"build", "list"}))), 2);
    EXPECT_EQ(readFile("stderr.txt"),
              "tarvolique-index: list/" + index +
                  ": a dangling link to ../nowhere/kept.ind (No such file or directory), in a "
                  "folder that is not there (../nowhere)\n");
}

} // namespace
