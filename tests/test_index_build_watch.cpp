// The index as a lookup gets it ready: rebuilt when it is not its word list's, built on a
// worker thread that Esc cancels without leaving a file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browse/view/browser.h"
#include "browse/view/index_preparation.h"
#include "page_cells.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

// `count` sorted lines in the real layout: corpus code, eleven bytes, the word.
std::string sortedList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list.append("AHD").append(11, ' ').append("w").append(std::to_string(10'000'000 + i)) +=
            '\n';
    return list;
}

void setModified(const char* path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0) << path;
}

// What happens to the list after its index was built, and whether the next lookup must build again.
TEST(IndexIdentity, AnIndexIsUsedOnlyForTheListItWasBuiltFrom) {
    struct Case {
        const char* name;
        void (*after)(); // done to the files once the index of sortedList(3) is there
        IndexStanding standing;
        int64_t entries; // what the lookup then browses
    };
    const Case cases[] = {
        {"untouched", [] {}, IndexStanding::listsOwn, 3},
        {"copied in with an older date, same line count",
         [] {
             std::string edited = sortedList(3);
             edited[20] = '9';
             writeFile(wordlistName, edited);
             setModified(wordlistName, 1'600'000'000, 0);
         },
         IndexStanding::notTheLists, 3},
        {"copied in with an older date, more lines",
         [] {
             writeFile(wordlistName, sortedList(5));
             setModified(wordlistName, 1'600'000'000, 0);
         },
         IndexStanding::notTheLists, 5},
        {"dated in the future", [] { setModified(wordlistName, time(nullptr) + 7200, 0); },
         IndexStanding::notTheLists, 3},
        {"edited in place",
         [] {
             writeFile(wordlistName, sortedList(4));
             struct stat st;
             ::stat(lineIndexName, &st);
             setModified(wordlistName, st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec);
         },
         IndexStanding::notTheLists, 4},
        {"edited in place, its date put back as touch -r does",
         [] {
             struct stat before;
             ::stat(wordlistName, &before);
             waitPastChangeTime(lineIndexName);
             std::string edited = sortedList(3);
             edited[20] = '9';
             writeFile(wordlistName, edited);
             setModified(wordlistName, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
         },
         IndexStanding::notTheLists, 3},
        {"dated ahead when the index was built, then edited",
         [] {
             setModified(wordlistName, time(nullptr) + 7200, 0);
             ASSERT_EQ(prepareIndex().entryCount, 3); // the index takes the time ahead
             writeFile(wordlistName, sortedList(4));
         },
         IndexStanding::notTheLists, 4},
        {"dated ahead when the index was built, then replaced as sed -i does",
         [] {
             setModified(wordlistName, time(nullptr) + 7200, 0);
             ASSERT_EQ(prepareIndex().entryCount, 3);
             writeFile("edited", sortedList(5));
             ASSERT_EQ(::rename("edited", wordlistName), 0);
         },
         IndexStanding::notTheLists, 5},
        {"an index of another list dated ahead",
         [] {
             writeFile(lineIndexName, std::string(2 * 47, 'o'));
             setModified(lineIndexName, time(nullptr) + 7200, 0);
         },
         IndexStanding::notTheLists, 3},
        {"an index of the older rule: newer than its list, the list untouched since",
         [] {
             // The list dated back first, then an index written after it: what a build gave
             // before indexes took their list's time.
             setModified(wordlistName, 1'600'000'000, 0);
             writeFile(lineIndexName, std::string(2 * 47, 'o'));
         },
         IndexStanding::olderRule, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        writeFile(wordlistName, sortedList(3));
        ASSERT_EQ(prepareIndex().entryCount, 3);
        c.after();
        EXPECT_EQ(indexStanding(wordlistName, lineIndexName), c.standing);

        const PreparedIndex prepared = prepareIndex();
        EXPECT_EQ(prepared.state, IndexState::ready);
        EXPECT_EQ(prepared.entryCount, c.entries);
        EXPECT_TRUE(dir.platform.tones.empty());
        // Whatever was done, the index is now one the next lookup keeps: nothing loops.
        EXPECT_TRUE(indexUsable(indexStanding(wordlistName, lineIndexName)));
        struct stat before, after;
        ::stat(lineIndexName, &before);
        EXPECT_EQ(prepareIndex().entryCount, c.entries);
        ::stat(lineIndexName, &after);
        EXPECT_EQ(before.st_ino, after.st_ino) << "rebuilt a second time";
    }
    // Without a word list the index is what there is: kept.
    WordlistTestDir dir;
    writeFile(lineIndexName, std::string(47, 'o'));
    EXPECT_EQ(indexStanding(wordlistName, lineIndexName), IndexStanding::listMissing);
    EXPECT_EQ(prepareLineIndex(), 1);
    EXPECT_FALSE(fs::exists(wordlistName));
}

TEST(WatchedBuild, EscCancelsTheBuildLeavingNoFileAndTheNextLookupBuildsAgain) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(2'000'000)); // 94 MB of records: longer than the tap
    const double start = dir.platform.now();
    // Esc once the build's temporary file is there, however long its thread takes to start.
    const std::string partial = std::string(lineIndexName) + ".partial-" + std::to_string(getpid());
    bool building = false;
    double escAt = -1;
    dir.platform.callWhen(
        start + 0.01, [&] { return fs::exists(partial); },
        [&] {
            building = fs::exists(partial);
            escAt = dir.platform.now() + 0.01;
            dir.platform.tapAt(escAt, 27, 0.02);
        });
    std::vector<EntryNumber> opened;
    const auto observer = [&](const BrowseState& s) { opened.push_back(s.currentEntry()); };
    runBrowser("w10000042", 500, observer);
    EXPECT_TRUE(building) << "Esc came while the build ran";
    EXPECT_TRUE(opened.empty()) << "cancelled before any browsing";
    EXPECT_LT(dir.platform.now(), escAt + 1) << "the lookup came back at once";
    EXPECT_TRUE(dir.platform.tones.empty()) << "a cancel is no error";
    finishBackgroundRemovals(); // what the program's end waits for
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName})
        << "no index and no temporary file";

    // The next lookup, once Esc is up again, builds the index and browses it; Esc is held once
    // the browser runs, however long the build took here.
    console::pause(1);
    bool held = false;
    runBrowser("w10000042", 500, [&](const BrowseState& s) {
        observer(s);
        if (held) return;
        held = true;
        dir.platform.pressAt(dir.platform.now() + 0.1, 27, "\x1b");
        dir.platform.releaseAt(dir.platform.now() + 0.4, 27);
    });
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), 43);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    EXPECT_EQ(fs::file_size(lineIndexName), 2'000'000u * 47);
}

TEST(WatchedBuild, EscReturnsAtOnceWhileTheCancelledBuildEndsInTheBackground) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(1000));
    fs::resize_file(wordlistName, int64_t(1) << 30); // a long build, mostly a hole on the disk
    // Earlier background work that will not end until this test says so: the build waits for
    // it before it starts, so its cancel cannot take effect until then (as a build stuck in a
    // write to a slow disk).
    std::mutex mutex;
    std::condition_variable released;
    bool release = false, gaveUp = false;
    finishInBackground(std::thread([&] {
        std::unique_lock lock(mutex);
        // Should the lookup wait for the build after all, it gets free here, and the test fails.
        gaveUp = !released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    }));
    dir.platform.tapAt(dir.platform.now() + 0.6, 27, 0.02);
    std::vector<EntryNumber> opened;
    runBrowser("w0000042", 500, [&](const BrowseState& s) { opened.push_back(s.currentEntry()); });
    EXPECT_TRUE(opened.empty()) << "cancelled before any browsing";
    EXPECT_TRUE(dir.platform.tones.empty()) << "a cancel is no error";
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(gaveUp) << "waited for the build instead of leaving it to end on its own";
        release = true;
    }
    released.notify_all();
    finishBackgroundRemovals();
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName})
        << "no index and no temporary file once the background work is done";
}

TEST(WatchedBuild, QDuringTheBuildQuitsAndRemovesTheTemporaryFile) {
    WordlistTestDir dir;
    startUp();
    // A list whose tail the file system keeps as a hole: a build of a gigabyte that takes far
    // longer than the tap, with little on the disk.
    writeFile(wordlistName, sortedList(1000));
    fs::resize_file(wordlistName, int64_t(1) << 30);
    // Q once the build's temporary file is there, however long its thread takes to start.
    const std::string partial = std::string(lineIndexName) + ".partial-" + std::to_string(getpid());
    bool building = false;
    dir.platform.callWhen(
        dir.platform.now() + 0.01, [&] { return fs::exists(partial); },
        [&] {
            building = fs::exists(partial);
            dir.platform.tapAt(dir.platform.now() + 0.01, 'q', 0.02);
        });
    EXPECT_THROW(runBrowser("w0000042", 500), console::QuitRequested);
    // A build still ending a moment after Q ends in the background; the program's end waits for
    // it, as here, before the process goes.
    EXPECT_TRUE(finishBackgroundRemovalsWithin(60)) << "the build ended once stopped";
    EXPECT_TRUE(building) << "Q came while the build ran";
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName})
        << "no index and no temporary file";
}

// A file that is no word list is built anyway (as tarvolique-index build does), but the panel says
// what the tool says about its first lines, from its opening on; a word list gets no warning.
TEST(WatchedBuild, ThePanelWarnsWhenTheFirstLinesAreNotInTheLayout) {
    const std::string summary1 = "Warning: 1 of the first 1 lines are not in the viewer's layout; "
                                 "the index is built";
    const std::string summary3 = "Warning: 3 of the first 3 lines are not in the viewer's layout; "
                                 "the index is built";
    const std::string anyway = "         anyway, 47 bytes for each line (see: tarvolique-index "
                               "check)";
    const struct {
        const char* name;
        std::string head; // the list's first bytes, then zero bytes to `size`
        int64_t size;
        int64_t records;               // what the build writes all the same
        std::vector<std::string> rows; // the warning's rows, from row 22; none: no warning
    } cases[] = {
        {"a word list", sortedList(20), 8 << 20, 21, {}},
        {"zero bytes (truncate -s)",
         "",
         8 << 20,
         1,
         {"Warning: line 1: longer than 1048576 bytes", summary1, anyway}},
        {"comma-separated",
         "word,count\napple,3\n",
         8 << 20,
         3,
         {"Warning: line 1: expected a three-letter corpus code in capitals such as AHD in bytes",
          "         1-3, found 'wor': 'word,count'",
          "Warning: line 2: expected a three-letter corpus code in capitals such as AHD in bytes",
          "         1-3, found 'app': 'apple,3'", "Warning: line 3: longer than 1048576 bytes",
          summary3, anyway}},
    };
    constexpr int64_t left = 20, right = 109, inside = right - left - 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        startUp();
        writeFile(wordlistName, c.head);
        fs::resize_file(wordlistName, uintmax_t(c.size));
        // Earlier background work holds the build back before its first block, while the panel
        // is looked at: the first lines have been looked at before it.
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        finishInBackground(std::thread([&] {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        }));
        const auto letGo = [&] {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        const int64_t bottom = c.rows.empty() ? 21 : 22 + int64_t(c.rows.size());
        bool looked = false;
        dir.platform.callWhen(
            dir.platform.now() + 0.01,
            [&] { return page_cells::shows(15, left + 2, "[ Building the line index ]", 7, 4); },
            [&] {
                looked = true;
                for (size_t i = 0; i < c.rows.size(); ++i) {
                    std::string row = c.rows[i];
                    row.resize(size_t(inside), ' ');
                    EXPECT_TRUE(page_cells::shows(22 + int64_t(i), left + 2, row, 15, 4));
                }
                if (!c.rows.empty()) {
                    EXPECT_TRUE(page_cells::shows(21, left + 2, std::string(inside, ' '), 7, 4));
                }
                // The frame closes below the last row, and its shadow below that.
                EXPECT_TRUE(page_cells::shows(bottom, left, "\xC0", 7, 4));
                EXPECT_TRUE(page_cells::shows(
                    bottom, left + 1, std::string(size_t(right - left - 1), '\xC4') + "\xD9", 0,
                    4));
                EXPECT_GE(page_cells::background(bottom + 1, left + 5), 16);
                letGo();
            });
        bool held = false;
        runBrowser("w", 500, [&](const BrowseState&) {
            if (held) return;
            held = true;
            dir.platform.pressAt(dir.platform.now() + 0.1, 27, "\x1b");
            dir.platform.releaseAt(dir.platform.now() + 0.4, 27);
        });
        letGo(); // should the panel never have shown
        finishBackgroundRemovals();
        EXPECT_TRUE(looked) << "the panel showed";
        EXPECT_TRUE(held) << "the build went on to the browser";
        EXPECT_EQ(fs::file_size(lineIndexName), uintmax_t(c.records * 47));
    }
}

// Whoever cancels a build removes its temporary file's name at once, while the build's thread is
// still held up (here in its progress report, as a slow disk holds it in a write); the thread
// gives the blocks back when it goes on. Both indexes, each only its own names.
TEST(WatchedBuild, ACancelRemovesTheTemporaryNameBeforeTheHeldBuildGoesOn) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(1'000'000));
    ASSERT_TRUE(buildLineIndex(wordlistName, "ready.ind").ok);
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    for (const std::string& index : {std::string(lineIndexName), ngrams}) {
        SCOPED_TRACE(index);
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, released = false;
        const auto holdOnce = [&](int64_t, int64_t) {
            std::unique_lock lock(mutex);
            if (held) return;
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        std::atomic<bool> cancel{false};
        bool cancelled = false;
        std::thread build([&] {
            if (index == ngrams) {
                ASSERT_EQ(::rename("ready.ind", lineIndexName), 0);
                struct stat list {};
                ::stat(wordlistName, &list);
                const int fd = ::open(lineIndexName, O_RDONLY);
                markIndexAsLists(fd, list);
                ::close(fd);
                cancelled = buildNgramIndex(wordlistName, lineIndexName, ngrams, holdOnce, &cancel)
                                .cancelled;
            } else {
                cancelled =
                    buildLineIndex(wordlistName, lineIndexName, holdOnce, &cancel).cancelled;
            }
        });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
        }
        const std::string partial = partialIndexName(index);
        EXPECT_TRUE(fs::exists(partial));
        removeOwnPartialNames("another.ind"); // another index's: nothing of this one goes
        EXPECT_TRUE(fs::exists(partial));
        cancel = true;
        removeOwnPartialNames(index);
        EXPECT_FALSE(fs::exists(partial)) << "the name waited for the build's thread";
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        build.join();
        finishBackgroundRemovals();
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(fs::exists(index));
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos);
    }
}

} // namespace
