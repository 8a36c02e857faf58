// The n-gram index the viewer makes behind its lookups: made once the line index is the list's,
// used by the next pattern, never by a scan already running, stopped with nothing left behind,
// and kept from a disk without room for it.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "browse/view/browser.h"
#include "browse/view/filter_view.h"
#include "page_cells.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/ngram_room.h"
#include "wordlist/scan/match_scan.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FreeSpaceSource unknownFreeSpace = [](const std::string&) {
    return std::optional<int64_t>();
};

// Waits, a generous minute at most, until `done` holds.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The temporary files of the n-gram index's builds in the current folder.
std::vector<std::string> ngramPartials() {
    std::vector<std::string> names;
    const std::string prefix = ngramIndexPathFor(lineIndexName) + ".partial-";
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    return names;
}

// A line index that takes the n-gram build many seconds to read: 47 GiB of records in a hole,
// marked as the list's. The builds over it are told the disk's free space is unknown.
void writeSlowLineIndex() {
    writeFile(wordlistName, "AHD           apple\n");
    struct stat list {};
    ASSERT_EQ(::stat(wordlistName, &list), 0);
    const int fd = ::open(lineIndexName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(recordLength) << 30), 0);
    ASSERT_EQ(markIndexAsLists(fd, list), 0);
    ::close(fd);
}

TEST(BackgroundNgrams, MadeOnceTheLineIndexIsThereAndUsedByTheNextPattern) {
    WordlistTestDir dir;
    std::string list;
    for (const char* word : {"apple", "maple", "quixotic", "staple", "zebra"})
        list += "AHD           " + std::string(word) + "\n";
    writeFile(wordlistName, list);

    BackgroundNgramBuild ngrams;
    // No line index yet: nothing to build from, and nothing is said.
    ngrams.startWhenNeeded();
    EXPECT_EQ(ngrams.status().state, NgramBuildState::idle);
    EXPECT_EQ(ngramStatusLine(ngrams.status(), false), "");

    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    ngrams.startWhenNeeded();
    ASSERT_TRUE(eventually([&] { return ngrams.status().state != NgramBuildState::running; }));
    ASSERT_EQ(ngrams.status().state, NgramBuildState::made) << ngrams.status().problem;
    EXPECT_EQ(ngramPartials(), std::vector<std::string>{});

    MatchScan scan;
    scan.start(lineIndexName, 5, "*ple");
    scan.wait();
    EXPECT_TRUE(scan.progress().fromNgrams) << scan.progress().ngramProblem;
    EXPECT_EQ(scan.count(), 3);

    // The list's own n-gram index is not made again, by this run or the next.
    BackgroundNgramBuild nextRun;
    nextRun.startWhenNeeded();
    EXPECT_EQ(nextRun.status().state, NgramBuildState::idle);
}

// The n-gram index's build follows the line index's at once: in the browser that watched it, and
// on the home screen a lookup left it running behind, before any other key.
TEST(BackgroundNgrams, StartedAsSoonAsTheLineIndexIsComplete) {
    WordlistTestDir dir;
    std::string list;
    for (int i = 0; i < 2000; ++i)
        list += "AHD           w" + std::to_string(10'000 + i) + "\n";
    writeFile(wordlistName, list);
    const ProgramState program = startUp();
    {
        IndexBuildSlot builds;
        BackgroundNgramBuild ngrams(unknownFreeSpace);
        bool overIndex = false;
        runBrowser(
            "w10500", program.loopRate,
            [&](const BrowseState& s) {
                if (s.list || overIndex) return;
                overIndex = true;
                EXPECT_NE(ngrams.status().state, NgramBuildState::idle);
                dir.platform.tapAt(dir.platform.now() + 0.1, 27, 0.3);
            },
            {}, &builds, &ngrams);
        ASSERT_TRUE(overIndex);
        ASSERT_TRUE(eventually([&] { return ngrams.status().state != NgramBuildState::running; }));
        EXPECT_EQ(ngrams.status().state, NgramBuildState::made) << ngrams.status().problem;
    }
    fs::remove(lineIndexName);
    fs::remove(ngramIndexPathFor(lineIndexName));

    HomeScreen home(program);
    home.builds.job = std::make_unique<IndexBuildJob>(wordlistName, lineIndexName);
    // The home screen waits for a key; the key comes only once the n-gram build has begun.
    bool startedBeforeKey = false;
    dir.platform.callWhen(
        dir.platform.now(), [&] { return home.ngrams.status().state != NgramBuildState::idle; },
        [&] {
            startedBeforeKey = home.ngrams.status().state != NgramBuildState::idle;
            dir.platform.tapAt(dir.platform.now() + 0.01, 'R');
        });
    mainLoopPass(home);
    EXPECT_TRUE(startedBeforeKey);
    EXPECT_FALSE(home.builds.job) << "the finished build left the slot";
}

// Every way out of the program unwinds through the build's owner: it stops within a moment and
// its temporary file goes; the next start of the program begins again.
TEST(BackgroundNgrams, EndingTheRunStopsTheBuildAndLeavesNothing) {
    WordlistTestDir dir;
    writeSlowLineIndex();
    const std::vector<std::string> before = dir.listing();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            BackgroundNgramBuild ngrams(unknownFreeSpace);
            ngrams.startWhenNeeded();
            ASSERT_EQ(ngrams.status().state, NgramBuildState::running);
            ASSERT_TRUE(eventually([] { return !ngramPartials().empty(); }));
        }
        finishBackgroundRemovals(); // as the program's end does
        EXPECT_EQ(dir.listing(), before);
    }
}

// While it runs, a pattern's view says so on the line below its panel, and the scan that runs
// meanwhile reads the list as before.
TEST(BackgroundNgrams, APatternsViewSaysTheIndexIsBeingMade) {
    WordlistTestDir dir;
    writeSlowLineIndex();
    const ProgramState program = startUp();
    BackgroundNgramBuild ngrams(unknownFreeSpace);
    ngrams.startWhenNeeded();
    ASSERT_EQ(ngrams.status().state, NgramBuildState::running);
    bool shown = false;
    dir.platform.pressAt(1.0, 27, "\x1b");
    dir.platform.releaseAt(1.3, 27);
    runBrowser(
        "*pp*", program.loopRate,
        [&](const BrowseState& s) {
            shown = shown || (s.filter &&
                              page_cells::shows(40, ngramStatusColumn,
                                                "n-gram index being made: ", 0, browseBackground));
        },
        {}, nullptr, &ngrams);
    EXPECT_TRUE(shown);
}

// A pipe (or anything but a regular file) at the n-gram index's name is the user's own: it stays,
// and the status says why there is no n-gram index.
TEST(BackgroundNgrams, AFileThatIsNoRegularFileIsLeftAlone) {
    WordlistTestDir dir;
    writeFile(wordlistName, "AHD           apple\n");
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    ASSERT_EQ(::mkfifo(ngrams.c_str(), 0644), 0);
    BackgroundNgramBuild build(unknownFreeSpace);
    build.startWhenNeeded();
    EXPECT_EQ(build.status().state, NgramBuildState::failed);
    EXPECT_EQ(ngramStatusLine(build.status(), false),
              "no n-gram index: " + ngrams + " is not a regular file");
    EXPECT_TRUE(fs::is_fifo(ngrams));
}

TEST(BackgroundNgrams, NotStartedWithoutRoomOnTheDisk) {
    WordlistTestDir dir;
    writeFile(wordlistName, "AHD           apple\n");
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    const auto freeSpace = [](int64_t bytes) {
        return [bytes](const std::string&) { return std::optional<int64_t>(bytes); };
    };
    EXPECT_EQ(ngramRoomProblem(lineIndexName, ngrams, freeSpace(1 << 20)), "");
    // A long index on a nearly full disk: its fifth does not fit.
    const int fd = ::open(lineIndexName, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(recordLength) * 100'000'000), 0);
    ::close(fd);
    EXPECT_EQ(ngramRoomProblem(lineIndexName, ngrams, freeSpace(12'300'000)),
              "needs about 940.0 MB, 12.3 MB free");
    EXPECT_EQ(ngramRoomProblem(lineIndexName, ngrams,
                               [](const std::string&) { return std::optional<int64_t>(); }),
              "");
}

} // namespace
