// Faults from outside the program: builds killed at random points, a disk that fills up during
// a lookup, a directory nothing can be written to, and word lists of hostile shapes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/browser.h"
#include "browse/index_preparation.h"
#include "console/console.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/line_index.h"
#include "wordlist/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace fs = std::filesystem;

namespace {

std::string sortedWordList(int lines) {
    std::string list;
    char word[32];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(word, sizeof word, "w%07d", i);
        list += "AHD           " + std::string(word) + "\n";
    }
    return list;
}

// Runs a browser run for `text` that ends when Esc is held a while later.
void browseAndLeave(console::HeadlessPlatform& platform, const std::string& text,
                    const BrowseObserver& observer = {}) {
    const double at = platform.now() + 1;
    platform.pressAt(at, 27, "\x1b");
    platform.releaseAt(at + 0.5, 27);
    runBrowser(text, 500, observer);
}

} // namespace

TEST(FaultInjection, ABuildKilledAtAnyPointNeverLeavesAnIndex) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedWordList(1'000'000)); // 23 MB list, 47 MB of records
    // One whole build first, to spread the kill points over the time a build takes here.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(prepareLineIndex(), 1'000'000);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    fs::remove(lineIndexName);
    std::mt19937 random(20261215);
    int interrupted = 0;
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            prepareLineIndex();
            ::_exit(0);
        }
        // Anywhere from before the first write to about the end of the build.
        ::usleep(std::uniform_int_distribution<useconds_t>(0, useconds_t(took.count()))(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            // The build finished before the kill: then the whole index is there.
            ASSERT_EQ(fs::file_size(lineIndexName), 1'000'000u * 47) << "kill " << kill;
            fs::remove(lineIndexName);
            continue;
        }
        // Killed: no index at all, unless the kill came between the rename and the exit.
        if (fs::exists(lineIndexName)) {
            ASSERT_EQ(fs::file_size(lineIndexName), 1'000'000u * 47) << "kill " << kill;
            fs::remove(lineIndexName);
            continue;
        }
        ++interrupted;
    }
    RecordProperty("builds_interrupted", interrupted);
    std::printf("%d of 20 builds killed part way\n", interrupted);
    // The next run builds the whole index and clears what the killed builds left.
    EXPECT_EQ(prepareLineIndex(), 1'000'000);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
}

TEST(FaultInjection, ADiskThatFillsUpDuringALookupSoundsTheCueAndTheProgramGoesOn) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedWordList(100'000));
    const std::vector<double> cue = dir.cueFrequencies(errorCue);
    const pid_t child = ::fork();
    if (child == 0) {
        console::HeadlessPlatform platform(1920);
        console::bind(platform);
        startUp();
        // The disk holds 1 MiB more: the build fails part way.
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        struct rlimit small = {1 << 20, limit.rlim_max};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        browseAndLeave(platform, "w0000042");
        bool ok = playedFrequencies(platform) == cue && !fs::exists(lineIndexName);
        // Room again: the next lookup builds the index and opens on the word.
        ::setrlimit(RLIMIT_FSIZE, &limit);
        platform.tones.clear();
        EntryNumber current = 0;
        browseAndLeave(platform, "w0000042",
                       [&](const BrowseState& s) { current = s.currentEntry(); });
        ok = ok && current == 43 && fs::file_size(lineIndexName) == 100'000u * 47;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FaultInjection, ADirectoryNothingCanBeWrittenToGivesTheCue) {
    // Not even root can create files in /proc: the word list can be neither opened nor made.
    WordlistTestDir dir;
    const std::vector<double> cue = dir.cueFrequencies(errorCue);
    fs::current_path("/proc");
    EXPECT_EQ(prepareLineIndex(), 0);
    EXPECT_EQ(playedFrequencies(dir.platform), cue);
    EXPECT_FALSE(openLineIndex(lineIndexName).isOpen());
    fs::current_path(dir.path());
}

TEST(FaultInjection, HostileWordListShapesBuildByTheRecordRule) {
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> records;
    };
    auto padded = [](std::string line) {
        if (line.size() < 45) line.resize(45, ' ');
        return (line + "\r\n").substr(0, 47);
    };
    const std::string nul("AHD\0\0\0word\0", 11);
    const Case cases[] = {
        {"CR-only line ends make one line", "abc\rdef\rghi\r", {padded("abc\rdef\rghi")}},
        {"NUL bytes are ordinary bytes", nul + "\n" + nul, {padded(nul), padded(nul)}},
        {"a lone LF is one empty line", "\n", {padded("")}},
        {"bytes above 127", "\xff\xfe\x80\n", {padded("\xff\xfe\x80")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        writeFile(wordlistName, c.list);
        EXPECT_EQ(prepareLineIndex(), int64_t(c.records.size()));
        std::string expected;
        for (const std::string& r : c.records)
            expected += r;
        EXPECT_EQ(readFile(lineIndexName), expected);
    }
}

TEST(FaultInjection, FontFilesThatAreNotFontsLeaveTheBuiltInFont) {
    WordlistTestDir dir;
    writeFile("MxPlus_ToshibaTxL2_8x16.ttf", "not a font at all");
    writeFile("Px437_Cordata_PPC-400.ttf", std::string(4096, '\0'));
    for (int width : {1920, 2560}) {
        console::HeadlessPlatform platform(width);
        console::bind(platform);
        EXPECT_LE(startUp().geometry.font, 0) << width;
        EXPECT_EQ(console::fontWidth(), 8) << width;
        EXPECT_EQ(console::fontHeight(), 16) << width;
    }
}
