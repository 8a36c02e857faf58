// Faults from outside the program: builds killed at random points, a disk that fills up during
// a lookup, a directory nothing can be written to, and word lists of hostile shapes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/view/browser.h"
#include "browse/view/index_preparation.h"
#include "console/console.h"
#include "page_cells.h"
#include "read_only_folder.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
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

// A lookup of `text` that is expected to fail: once its error cue has sounded (the build on its
// thread has failed, however long that took), a tap of Esc closes its panel, and it is up again
// when this returns.
void lookUpAndCloseThePanel(console::HeadlessPlatform& platform, const std::string& text) {
    const size_t tonesBefore = platform.tones.size();
    platform.callWhen(
        platform.now() + 0.1,
        [&platform, tonesBefore] { return platform.tones.size() > tonesBefore; },
        [&platform] { platform.tapAt(platform.now() + 0.5, 27, 0.1); });
    runBrowser(text, 500);
    console::pause(0.5);
}

// A browser run for `text` that ends with Esc held once the browser runs, however long the build
// before it takes here.
void browseThenLeave(console::HeadlessPlatform& platform, const std::string& text,
                     const BrowseObserver& observer) {
    platform.callAt(platform.now() + 600, [] {}); // the script lasts until then
    bool held = false;
    runBrowser(text, 500, [&](const BrowseState& s) {
        observer(s);
        if (held) return;
        held = true;
        platform.pressAt(platform.now() + 0.1, 27, "\x1b");
        platform.releaseAt(platform.now() + 0.4, 27);
    });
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
        lookUpAndCloseThePanel(platform, "w0000042");
        // The cue, then the panel that says why (the key that ends the run closed it).
        bool ok = playedFrequencies(platform) == cue && !fs::exists(lineIndexName) &&
                  page_cells::shows(14, 14, "[ The line index cannot be built ]", 15, 4) &&
                  page_cells::shows(16, 14, "The line index cannot be written: ", 7, 4) &&
                  page_cells::shows(19, 14, "Make room on the disk, and look up again.", 7, 4) &&
                  dir.listing() == std::vector<std::string>{wordlistName};
        // Room again: the next lookup builds the index and opens on the word.
        ::setrlimit(RLIMIT_FSIZE, &limit);
        platform.tones.clear();
        EntryNumber current = 0;
        browseThenLeave(platform, "w0000042",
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
    const PreparedIndex prepared = prepareIndex();
    EXPECT_EQ(prepared.entryCount, 0);
    EXPECT_EQ(prepared.state, IndexState::noWordList);
    EXPECT_TRUE(prepared.wordlistWasMissing);
    EXPECT_FALSE(prepared.emptyWordlistLeft) << "no empty file could be left";
    EXPECT_EQ(playedFrequencies(dir.platform), cue);
    EXPECT_FALSE(openLineIndex(lineIndexName).isOpen());
    fs::current_path(dir.path());
}

// A list on a read-only disk: the panel gives the disk's reason and does not advise making room.
TEST(FaultInjection, AReadOnlyDiskIsNamedAndNoRoomIsAdvised) {
    WordlistTestDir dir;
    const std::vector<double> cue = dir.cueFrequencies(errorCue);
    const ReadOnlyRun run = runInReadOnlyFolder(
        "ro", [] { writeFile(wordlistName, sortedWordList(1000)); },
        [&] {
            console::HeadlessPlatform platform(1920);
            console::bind(platform);
            startUp();
            lookUpAndCloseThePanel(platform, "w0000042");
            return playedFrequencies(platform) == cue &&
                   page_cells::shows(14, 14, "[ The line index cannot be built ]", 15, 4) &&
                   page_cells::shows(
                       16, 14, "The line index cannot be written: Read-only file system.", 7, 4) &&
                   page_cells::shows(
                       19, 14,
                       "The disk is read-only: copy the word list to a folder that can be written.",
                       7, 4);
        });
    if (run == ReadOnlyRun::notPossible) GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(run, ReadOnlyRun::passed);
}

// Whether this is the AddressSanitizer build (with UBSan beside it).
#if defined(__SANITIZE_ADDRESS__)
#define TARVOLIQUE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVOLIQUE_ADDRESS_SANITIZER 1
#endif
#endif

// Too low a limit of open files: the panel names it and advises by it, not to make room. The limit
// is raised from the first free descriptor on until the list opens and the index does not.
TEST(FaultInjection, TooFewOpenFilesAreNamedAndAdvisedOn) {
#ifdef TARVOLIQUE_ADDRESS_SANITIZER
    // The sanitizers test memory through a pipe of their own (UBSan's check of a virtual call),
    // which the limit leaves them no descriptors for: they would report every such call.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    WordlistTestDir dir;
    writeFile(wordlistName, sortedWordList(1000));
    const pid_t child = ::fork();
    if (child == 0) {
        console::HeadlessPlatform platform(1920);
        console::bind(platform);
        platform.stopWhenScriptEnds = false; // the first tries run without a script
        startUp();
        const int firstFree = ::dup(0);
        ::close(firstFree);
        rlimit limit;
        ::getrlimit(RLIMIT_NOFILE, &limit);
        for (int more = 0; more < 64; ++more) {
            limit.rlim_cur = rlim_t(firstFree + more);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            if (prepareIndex().state != IndexState::notBuilt) continue;
            lookUpAndCloseThePanel(platform, "w0000042");
            const bool ok =
                page_cells::shows(16, 14, "The line index cannot be written: Too many open files.",
                                  7, 4) &&
                page_cells::shows(19, 14,
                                  "Let the program open more files (ulimit -n), and look up again.",
                                  7, 4) &&
                dir.listing() == std::vector<std::string>{wordlistName};
            ::_exit(ok ? 0 : 1);
        }
        ::_exit(2); // no limit failed the index alone
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FaultInjection, AnIndexThatCannotBeReadSaysWhy) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedWordList(100));
    ASSERT_EQ(prepareLineIndex(), 100);
    fs::permissions(lineIndexName, fs::perms::none);
    // Permissions do not stop root: the lookup then runs as nobody, who may pass through the
    // folder but not read the index.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        console::HeadlessPlatform platform(1920);
        console::bind(platform);
        const PreparedIndex prepared = prepareIndex();
        ::_exit(prepared.state == IndexState::indexUnreadable &&
                        prepared.reason == "Permission denied" && !platform.tones.empty()
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(lineIndexName, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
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
    // A pipe at a font's name would block an ordinary open for ever.
    const std::function<void(const char*)> kinds[] = {
        [](const char* name) { writeFile(name, "not a font at all"); },
        [](const char* name) { writeFile(name, std::string(4096, '\0')); },
        [](const char* name) { ASSERT_EQ(::mkfifo(name, 0644), 0); },
    };
    for (const auto& make : kinds) {
        WordlistTestDir dir;
        make("MxPlus_ToshibaTxL2_8x16.ttf");
        make("Px437_Cordata_PPC-400.ttf");
        for (int width : {1920, 2560}) {
            console::HeadlessPlatform platform(width);
            console::bind(platform);
            EXPECT_LE(startUp().geometry.font, 0) << width;
            EXPECT_EQ(console::fontWidth(), 8) << width;
            EXPECT_EQ(console::fontHeight(), 16) << width;
        }
    }
}
