// The index as a lookup gets it ready: rebuilt when the word list is newer than it, built on a
// worker thread that Esc cancels without leaving a file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "browse/browser.h"
#include "browse/index_preparation.h"
#include "shell/startup.h"
#include "wordlist/index_freshness.h"
#include "wordlist/wordlist_files.h"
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

TEST(IndexFreshness, AnIndexOlderThanItsWordListIsRebuiltAndOnlyThen) {
    struct Case {
        const char* name;
        long listNanoseconds; // the index was modified at second 1'700'000'000 + 500 ms
        bool rebuilt;
    };
    const Case cases[] = {
        {"list newer by a millisecond", 501'000'000, true},
        {"same time", 500'000'000, false},
        {"list older", 499'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordlistTestDir dir;
        writeFile(wordlistName, sortedList(3));
        // An index of an earlier list: two records.
        writeFile(lineIndexName, std::string(2 * 47, 'o'));
        setModified(lineIndexName, 1'700'000'000, 500'000'000);
        setModified(wordlistName, 1'700'000'000, c.listNanoseconds);
        EXPECT_EQ(indexIsStale(wordlistName, lineIndexName), c.rebuilt);

        const PreparedIndex prepared = prepareIndex();
        EXPECT_EQ(prepared.state, IndexState::ready);
        EXPECT_EQ(prepared.entryCount, c.rebuilt ? 3 : 2);
        EXPECT_EQ(fs::file_size(lineIndexName), c.rebuilt ? 3u * 47 : 2u * 47);
        EXPECT_TRUE(dir.platform.tones.empty());
        // A rebuilt index is as new as its list: the next lookup keeps it.
        EXPECT_FALSE(indexIsStale(wordlistName, lineIndexName));
    }
    // Without a word list the index is what there is: kept.
    WordlistTestDir dir;
    writeFile(lineIndexName, std::string(47, 'o'));
    EXPECT_FALSE(indexIsStale(wordlistName, lineIndexName));
    EXPECT_EQ(prepareLineIndex(), 1);
    EXPECT_FALSE(fs::exists(wordlistName));
}

TEST(WatchedBuild, EscCancelsTheBuildLeavingNoFileAndTheNextLookupBuildsAgain) {
    WordlistTestDir dir;
    startUp();
    writeFile(wordlistName, sortedList(2'000'000)); // 94 MB of records: longer than the tap
    const double start = dir.platform.now();
    dir.platform.tapAt(start + 0.01, 27, 0.02);
    std::vector<EntryNumber> opened;
    const auto observer = [&](const BrowseState& s) { opened.push_back(s.currentEntry()); };
    runBrowser("w10000042", 500, observer);
    EXPECT_TRUE(opened.empty()) << "cancelled before any browsing";
    EXPECT_LT(dir.platform.now(), start + 1) << "the lookup came back at once";
    EXPECT_TRUE(dir.platform.tones.empty()) << "a cancel is no error";
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName})
        << "no index and no temporary file";

    // The next lookup, once Esc is up again, builds the index and browses it.
    console::pause(1);
    const double again = dir.platform.now() + 5; // well after the build
    dir.platform.pressAt(again, 27, "\x1b");
    dir.platform.releaseAt(again + 0.3, 27);
    runBrowser("w10000042", 500, observer);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), 43);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{wordlistName, lineIndexName}));
    EXPECT_EQ(fs::file_size(lineIndexName), 2'000'000u * 47);
}

} // namespace
