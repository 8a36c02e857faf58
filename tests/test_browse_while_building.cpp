// A plain lookup on a list without its index opens at once over the list's own lines while the
// index builds behind, goes on over the index on the same entry once it is there, and leaves the
// build running for the next lookup when Esc ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browse/panels/entry_panel.h"
#include "browse/view/browser.h"
#include "console/console.h"
#include "page_cells.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string sortedList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list.append("AHD").append(11, ' ').append("w").append(std::to_string(10'000'000 + i)) +=
            '\n';
    return list;
}

// Holds every build that starts from now on before its first byte (a build waits for earlier
// background work), until released: the test decides when the index may come.
class HeldBuilds {
  public:
    HeldBuilds() {
        finishInBackground(std::thread([this] {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(60), [this] { return release_; });
        }));
    }
    ~HeldBuilds() {
        release();
        finishBackgroundRemovals();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// The pixels of the page's rows (text rows 9 to 36).
std::vector<uint8_t> pageRowsPixels() {
    const int32_t screen = console::shownPage();
    const int64_t width = console::pageWidth(screen), h = console::fontHeight();
    const uint8_t* pixels = console::pagePixels(screen);
    return std::vector<uint8_t>(pixels + 8 * h * width, pixels + 36 * h * width);
}

TEST(BrowseWhileBuilding, OpensOverTheListAndGoesOnOverTheIndexOnTheSameEntry) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(100'000));
    HeldBuilds held;
    IndexBuildSlot builds;
    dir.platform.stopWhenScriptEnds = false;
    double start = -1;
    bool released = false, switched = false;
    int listPasses = 0;
    std::vector<uint8_t> lastListPage;
    runBrowser(
        "w10000042", 500,
        [&](const BrowseState& s) {
            if (s.list) {
                ++listPasses;
                if (start < 0) { // the page is up: three keys down
                    start = dir.platform.now();
                    for (int i = 0; i < 3; ++i)
                        dir.platform.tapExtendedAt(start + 0.1 + 0.1 * i, console::scan::Down);
                }
                if (!released && dir.platform.now() > start + 0.6) {
                    // The keys moved over the list's lines; the build has not begun.
                    EXPECT_EQ(s.cursorRow, 4);
                    EXPECT_TRUE(page_cells::shows(38, 110, uncountedEntry, 7, 6));
                    EXPECT_TRUE(page_cells::shows(7, 93 + 4, "[ Indexing: ", 7, 6));
                    EXPECT_FALSE(fs::exists(lineIndexName));
                    held.release();
                    released = true;
                }
                if (released) lastListPage = pageRowsPixels();
                return;
            }
            if (switched) return;
            switched = true;
            EXPECT_TRUE(released) << "the index came while the build was held";
            EXPECT_EQ(s.topEntry, 43);
            EXPECT_EQ(s.cursorRow, 4);
            EXPECT_EQ(s.entryCount, 100'000);
            EXPECT_EQ(pageRowsPixels(), lastListPage) << "the page moved when the index came";
            EXPECT_TRUE(page_cells::shows(38, 110, formatEntryNumber(46), 7, 6));
            dir.platform.pressAt(dir.platform.now() + 0.1, 27, "\x1b");
            dir.platform.releaseAt(dir.platform.now() + 0.4, 27);
        },
        {}, &builds);
    EXPECT_GT(listPasses, 0);
    EXPECT_TRUE(switched);
    EXPECT_FALSE(builds.job) << "the finished build left the slot";
    EXPECT_EQ(fs::file_size(lineIndexName), 100'000u * 47);
}

TEST(BrowseWhileBuilding, EscLeavesTheBuildRunningForTheNextLookupAndAnEndStopsIt) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(1000));
    HeldBuilds held;
    IndexBuildSlot builds;
    std::vector<const IndexBuildJob*> seen;
    const auto lookUp = [&] {
        dir.platform.tapAt(dir.platform.now() + 0.3, 27, 0.1);
        runBrowser(
            "w10000500", 500, [&](const BrowseState& s) { seen.push_back(s.build); }, {}, &builds);
    };
    lookUp();
    ASSERT_TRUE(builds.job) << "Esc left the build running";
    const IndexBuildJob* const first = builds.job.get();
    EXPECT_FALSE(first->done());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), first);

    // The next lookup browses the list again beside the same build.
    seen.clear();
    lookUp();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), first);
    EXPECT_EQ(builds.job.get(), first);

    // The program's end (the home screen's slot going) stops it and leaves nothing.
    builds.job->cancel();
    held.release();
    builds.job.reset();
    finishBackgroundRemovals();
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName});
}

// A pattern waits for the build with the panel; an empty list gets its panel as before.
TEST(BrowseWhileBuilding, APatternWaitsForTheIndexAndAnEmptyListIsExplained) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(1000));
    IndexBuildSlot builds;
    bool sawList = false, sawIndex = false;
    dir.platform.tapAt(dir.platform.now() + 2, 27, 0.2);
    runBrowser(
        "w1000050*", 500,
        [&](const BrowseState& s) {
            sawList = sawList || s.list;
            sawIndex = sawIndex || s.index.isOpen();
        },
        {}, &builds);
    EXPECT_FALSE(sawList);
    EXPECT_TRUE(sawIndex);
    EXPECT_TRUE(fs::exists(lineIndexName));

    WordlistTestDir empty;
    startUp();
    writeFile(wordlistName, "");
    empty.platform.tapAt(empty.platform.now() + 1, 'x', 0.1);
    bool browsed = false;
    runBrowser(
        "w", 500, [&](const BrowseState&) { browsed = true; }, {}, &builds);
    EXPECT_FALSE(browsed);
    EXPECT_FALSE(builds.job);
    EXPECT_EQ(playedFrequencies(empty.platform), empty.cueFrequencies("L16V32O3g-g-<<d+"));
}

// A list cut short or grown under a lookup: over the list's own lines the run ends at its next
// pass, before a page of what the list may no longer hold is drawn; a watched build (a pattern's)
// finds it at its next block. Both leave no index, and the panel says why.
TEST(BrowseWhileBuilding, AListChangedUnderTheLookupEndsItWithTheReasonAndNoIndex) {
    const std::string lines = sortedList(100'000);
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"cut to half", [] { fs::resize_file(wordlistName, fs::file_size(wordlistName) / 2); }},
        {"grown", [] { std::ofstream(wordlistName, std::ios::app) << "AHD           zz\n"; }},
    };
    for (const auto& c : changes)
        for (const bool pattern : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pattern ? ", a pattern" : ", a word"));
            WordlistTestDir dir;
            startUp();
            writeFile(wordlistName, lines);
            // A pattern watches the build: a list that takes it minutes, held in a hole.
            if (pattern) fs::resize_file(wordlistName, int64_t(1) << 36);
            std::optional<HeldBuilds> held;
            if (!pattern) held.emplace();
            const std::string partial = partialIndexName(lineIndexName);
            bool changed = false;
            if (pattern)
                dir.platform.callWhen(
                    dir.platform.now(), [&] { return fs::exists(partial); },
                    [&] {
                        c.change();
                        changed = true;
                    });
            bool panel = false;
            dir.platform.callWhen(
                dir.platform.now(),
                [&] { return page_cells::shows(14, 14, "[ The word list changed ]", 15, 4); },
                [&] {
                    panel = page_cells::shows(16, 14,
                                              "The word list changed while its index was built; "
                                              "no index was kept.",
                                              7, 4);
                    dir.platform.tapAt(dir.platform.now() + 0.01, 'x');
                    // Without the panel the run would go on: Esc ends it.
                    dir.platform.pressAt(dir.platform.now() + 0.1, 27, "\x1b");
                    dir.platform.releaseAt(dir.platform.now() + 0.4, 27);
                },
                20);
            int passesAfter = 0;
            IndexBuildSlot builds;
            runBrowser(
                pattern ? "w1000004*" : "w10000042", 500,
                [&](const BrowseState& s) {
                    if (changed) ++passesAfter;
                    if (s.list && !changed) {
                        c.change();
                        changed = true;
                    }
                },
                {}, &builds);
            EXPECT_TRUE(changed);
            EXPECT_TRUE(panel);
            EXPECT_EQ(passesAfter, 0) << "no page was drawn after the change";
            EXPECT_FALSE(builds.job);
            held.reset();
            finishBackgroundRemovals();
            EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName});
        }
}

// What was found wrong with the list shows on the inner frame below the rows, from the first page
// on however short the build, a line out of order once the build has met it; later lookups of the
// same list show it too, and a pattern's lookup, which waits for the build; a list changed into
// one in order and in the layout shows nothing.
TEST(BrowseWhileBuilding, WarningsOfTheListShowOnTheFrameOfEveryLookupOfIt) {
    WordlistTestDir dir;
    startUp();
    IndexBuildSlot builds;
    // Looks `text` up; once the view is over the index, checks row 37 for the warning `found`
    // (none when empty), then leaves.
    const auto lookUp = [&](const char* text, const std::string& found) {
        bool firstPage = true, checked = false;
        runBrowser(
            text, 500,
            [&](const BrowseState& s) {
                // Over the list's lines, the first lines' look is there from the first page on.
                if (firstPage && s.list && found.starts_with("1 of")) {
                    EXPECT_TRUE(page_cells::shows(37, 18, "1 of the first 3 lines not", 14, 6));
                }
                firstPage = false;
                if (!s.index.isOpen() || checked) return;
                checked = true;
                if (found.empty()) {
                    EXPECT_FALSE(page_cells::shows(37, 7, "[ Warning: ", 15, 6));
                } else {
                    EXPECT_TRUE(page_cells::shows(37, 7, "[ Warning: ", 15, 6));
                    EXPECT_TRUE(page_cells::shows(37, 18, found, 14, 6)) << found;
                    EXPECT_TRUE(page_cells::shows(37, 18 + int64_t(found.size()), " ]", 15, 6));
                }
                dir.platform.tapAt(dir.platform.now() + 0.1, 27, 0.1);
            },
            {}, &builds);
        EXPECT_TRUE(checked) << text;
    };
    const std::string both =
        "1 of the first 3 lines not in the layout, line 2 out of key order: lookups may land "
        "wrong"; // no room for the hint
    writeFile(wordlistName, "AHD           zebra\nAHD           apple\nword,count\n");
    lookUp("apple", both); // built during the lookup, in a moment
    EXPECT_TRUE(fs::exists(lineIndexName));
    lookUp("zebra", both); // the index was there
    lookUp("z*", both);
    writeFile(wordlistName, "AHD           apple\nAHD           zebra\n");
    lookUp("apple", "");
    writeFile(wordlistName, "AHD           zebra\nAHD           apple\n");
    lookUp("z*", "line 2 out of key order: lookups may land wrong (tarvolique-index check)");
}

} // namespace
