// A build as its users live it: room checked before a byte is written (an index not the list's
// making way when there is no room for two), the time left from the recent rate, and a cancel
// that returns at once and leaves nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/build_room.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/indexing/time_left.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t GB = 1'000'000'000;

// `count` sorted lines in the real layout, words of varying length.
std::string sortedList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list.append("AHD")
            .append(11, ' ')
            .append("w")
            .append(std::to_string(10'000'000 + i))
            .append(size_t(i % 7), 'x') += '\n';
    return list;
}

void setModified(const char* path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0) << path;
}

TEST(BuildRoom, DecisionFromNeedFreeSpaceAndTheIndexThere) {
    using S = IndexStanding;
    using D = RoomDecision;
    struct Case {
        const char* what;
        int64_t needed;
        std::optional<int64_t> free;
        S standing;
        int64_t existing;
        D decision;
    };
    const Case cases[] = {
        {"room", 47 * GB, 50 * GB, S::missing, 0, D::build},
        {"exactly room", 47 * GB, 47 * GB, S::missing, 0, D::build},
        {"no room", 47 * GB, 12 * GB, S::missing, 0, D::noRoom},
        {"free space unknown: the build finds out", 47 * GB, std::nullopt, S::missing, 0, D::build},
        {"room for both beside a stale index: it stays until replaced", 47 * GB, 50 * GB,
         S::notTheLists, 46 * GB, D::build},
        {"room for one but not two, stale index", 47 * GB, 12 * GB, S::notTheLists, 46 * GB,
         D::removeOtherFirst},
        {"stale index too small to make room", 47 * GB, 12 * GB, S::notTheLists, 30 * GB,
         D::noRoom},
        {"room for one but not two, the list's own index (--force)", 47 * GB, 12 * GB, S::listsOwn,
         47 * GB, D::noRoom},
        {"room for one but not two, an index of the older rule", 47 * GB, 12 * GB, S::olderRule,
         47 * GB, D::noRoom},
        {"the list's own index with room for two", 47 * GB, 48 * GB, S::listsOwn, 47 * GB,
         D::build},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideRoom(RoomFacts{c.needed, c.free, c.standing, c.existing}), c.decision)
            << c.what;
}

TEST(BuildRoom, SizesInTheMessageAreDecimal) {
    EXPECT_EQ(roomBytes(47'100'000'000), "47.1 GB");
    EXPECT_EQ(roomBytes(12'345'678'901), "12.3 GB");
    EXPECT_EQ(roomBytes(58'000'000), "58.0 MB");
    EXPECT_EQ(roomBytes(999), "999 B");
    EXPECT_EQ(roomBytes(0), "0 B");
}

TEST(BuildRoom, EstimateCountsASmallListAndSamplesALargeOneWithAMargin) {
    WordlistTestDir dir;
    // Small: counted, a last line without LF included.
    writeFile(wordlistName, "AHD           a\nAHD           b\nAHD           c");
    {
        FileDescriptor fd(::open(wordlistName, O_RDONLY));
        const IndexSizeEstimate e =
            estimateIndexSize(fd.get(), int64_t(fs::file_size(wordlistName)));
        EXPECT_EQ(e.lines, 3);
        EXPECT_EQ(e.bytes, 3 * 47);
    }
    // Large, with lines growing longer along the list as words do in parts of a sorted one.
    std::string list;
    int64_t lines = 0;
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < 60'000; ++i, ++lines)
            list.append("WKE").append(11, ' ').append(size_t(5 + part * 6), 'a' + char(part)) +=
                '\n';
    writeFile(wordlistName, list);
    FileDescriptor fd(::open(wordlistName, O_RDONLY));
    const IndexSizeEstimate e = estimateIndexSize(fd.get(), int64_t(list.size()));
    EXPECT_GE(e.lines, lines) << "the margin covers the sample's error";
    EXPECT_LE(e.lines, lines * 106 / 100) << "but not by much";
    EXPECT_EQ(e.bytes, e.lines * 47);

    // Short lines, then a tail without a line end (a hole the file system keeps, or one very
    // long line): 1,001 lines in 64 MiB, never taken for millions of short ones.
    writeFile(wordlistName, std::string(list, 0, 1000 * 19));
    fs::resize_file(wordlistName, int64_t(64) << 20);
    FileDescriptor sparse(::open(wordlistName, O_RDONLY));
    const IndexSizeEstimate tail = estimateIndexSize(sparse.get(), int64_t(64) << 20);
    EXPECT_GE(tail.lines, 1001);
    EXPECT_LE(tail.lines, 40'000) << "64 MiB of 19-byte lines would be 3.5 million";
}

// The room check on real files, with the free space told by the test.
TEST(BuildRoom, MakingRoomRemovesOnlyAnIndexThatIsNotTheLists) {
    WordlistTestDir dir;
    const std::string list = sortedList(1000);
    writeFile(wordlistName, list);
    const int64_t needed = 1000 * 47;
    const auto freeIs = [](int64_t bytes) {
        return [bytes](const std::string&) { return std::optional<int64_t>(bytes); };
    };

    // No index, no room: the message, nothing touched.
    IndexRoom room = makeRoomForIndex(wordlistName, lineIndexName, freeIs(needed / 2));
    EXPECT_EQ(room.decision, RoomDecision::noRoom);
    EXPECT_EQ(room.problem,
              "needs about " + roomBytes(needed) + ", " + roomBytes(needed / 2) + " free");
    EXPECT_EQ(room.neededBytes, needed);

    // The list's own index (a rebuild with --force) without room for two: kept, the message.
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    room = makeRoomForIndex(wordlistName, lineIndexName, freeIs(needed / 2));
    EXPECT_EQ(room.decision, RoomDecision::noRoom);
    EXPECT_FALSE(room.removedOther);
    EXPECT_TRUE(fs::exists(lineIndexName));

    // The list edited since: its index is worth nothing and goes to make room, and says so.
    setModified(wordlistName, 2'000'000'000);
    ASSERT_EQ(indexStanding(wordlistName, lineIndexName), IndexStanding::notTheLists);
    room = makeRoomForIndex(wordlistName, lineIndexName, freeIs(needed / 2));
    EXPECT_TRUE(room.ok());
    EXPECT_EQ(room.decision, RoomDecision::removeOtherFirst);
    EXPECT_TRUE(room.removedOther);
    EXPECT_FALSE(fs::exists(lineIndexName));

    // With room for both, a stale index stays until the new one takes its name.
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    setModified(wordlistName, 2'100'000'000);
    room = makeRoomForIndex(wordlistName, lineIndexName, freeIs(10 * needed));
    EXPECT_EQ(room.decision, RoomDecision::build);
    EXPECT_TRUE(fs::exists(lineIndexName));

    // A list that cannot be read is the build's to report.
    fs::remove(wordlistName);
    EXPECT_TRUE(makeRoomForIndex(wordlistName, lineIndexName, freeIs(0)).ok());
}

// An index kept on another disk through a link at its name: the room is measured where the
// index is written, an index not the list's is removed there (the link stays), and the build
// writes through the link.
TEST(BuildRoom, ALinkAtTheIndexsNameIsMeasuredAndWrittenThrough) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(1000));
    const int64_t needed = 1000 * 47;
    fs::create_directory("disk");
    const std::string target = "disk/kept.ind";
    fs::create_symlink(fs::path("disk") / "kept.ind", lineIndexName);
    std::vector<std::string> measured;
    const auto freeIs = [&](int64_t bytes) {
        return [&measured, bytes](const std::string& folder) {
            measured.push_back(folder);
            return std::optional<int64_t>(bytes);
        };
    };
    // Dangling: built through, in the link's folder.
    EXPECT_TRUE(makeRoomForIndex(wordlistName, lineIndexName, freeIs(10 * needed)).ok());
    EXPECT_EQ(measured, std::vector<std::string>{"disk"});
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    EXPECT_TRUE(fs::is_symlink(lineIndexName));
    EXPECT_EQ(fs::file_size(target), uintmax_t(needed));

    // Not the list's, no room for two: the file goes, the link stays for the build.
    setModified(wordlistName, 2'000'000'000);
    const IndexRoom room = makeRoomForIndex(wordlistName, lineIndexName, freeIs(needed / 2));
    EXPECT_TRUE(room.removedOther);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(lineIndexName));
    ASSERT_TRUE(buildLineIndex(wordlistName, lineIndexName).ok);
    EXPECT_TRUE(fs::is_symlink(lineIndexName));
    EXPECT_EQ(fs::file_size(target), uintmax_t(needed));
    EXPECT_EQ(indexStanding(wordlistName, lineIndexName), IndexStanding::listsOwn);

    // A link into a folder that is not there names itself.
    fs::remove(lineIndexName);
    fs::create_symlink("gone/kept.ind", lineIndexName);
    const IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName);
    EXPECT_FALSE(built.ok);
    EXPECT_EQ(built.reason, "a dangling link to gone/kept.ind (No such file or directory)");
}

// A long build's progress as it goes on a real disk: the first writes go into the page cache
// at five times the disk's pace, then the disk sets the pace, now faster, now slower (the
// write-back comes in waves of a few seconds). Reported every 16 MiB of a 12.5 GB list.
struct ProgressReport {
    double seconds;
    int64_t done;
};
std::vector<ProgressReport> progressOfALongBuild(int64_t total) {
    const double disk = 30e6; // bytes of the list a second, on average
    std::vector<ProgressReport> reports;
    double t = 0;
    for (int64_t done = 0; done < total;) {
        const int64_t step = std::min<int64_t>(16 << 20, total - done);
        const double wave = 1 + 0.2 * std::sin(t * 3.14159 / 2); // a 4 s period
        const double rate = done < total * 6 / 100 ? 5 * disk : disk * wave;
        t += double(step) / rate;
        done += step;
        reports.push_back({t, done});
    }
    return reports;
}

// From a tenth of the list on, the time left is within a quarter of the time the build
// really takes from there (or within a second, the panel's resolution). The rate since the
// start, still fed by the page cache's first seconds, would say half of it.
TEST(TimeLeftEstimate, FollowsTheDisksPaceNotThePageCachesStart) {
    const int64_t total = 12'500'000'000;
    const std::vector<ProgressReport> reports = progressOfALongBuild(total);
    const double end = reports.back().seconds;
    TimeLeft timeLeft;
    int judged = 0;
    double sinceStartAtATenth = 0;
    for (const ProgressReport& r : reports) {
        timeLeft.record(r.seconds, r.done);
        if (r.done * 10 < total) continue;
        const double truth = end - r.seconds, shown = timeLeft.secondsLeft(total);
        if (judged++ == 0)
            sinceStartAtATenth = double(total - r.done) / (double(r.done) / r.seconds) / truth;
        EXPECT_LE(std::abs(shown - truth), std::max(0.25 * truth, 1.0))
            << "at " << r.seconds << " s (" << 100 * r.done / total << "%): " << shown
            << " s shown, " << truth << " s true";
    }
    EXPECT_GT(judged, 100);
    EXPECT_LT(sinceStartAtATenth, 0.75) << "the series shows the fault of the rate since the start";
}

TEST(TimeLeftEstimate, SaysNothingUntilItHasSeenHalfASecond) {
    TimeLeft t;
    EXPECT_LT(t.secondsLeft(100), 0);
    t.record(0, 0);
    t.record(0.2, 10);
    EXPECT_LT(t.secondsLeft(100), 0);
    EXPECT_EQ(t.rate(), 0);
    t.record(1, 50);
    EXPECT_DOUBLE_EQ(t.rate(), 50);
    EXPECT_DOUBLE_EQ(t.secondsLeft(100), 1);
    // The rate forgets what lies before its window: 100 a second lately.
    t.record(20, 1000);
    t.record(30, 2000);
    EXPECT_DOUBLE_EQ(t.rate(), 100);
    EXPECT_DOUBLE_EQ(t.secondsLeft(3000), 10);
}

// Descriptors this process holds on files whose names contain `part`.
int openFilesNamed(const std::string& part) {
    int n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(fd.path(), ec);
        n += !ec && target.string().find(part) != std::string::npos;
    }
    return n;
}

TEST(CancelledBuild, ReturnsWithTheFileGoneAndItsSpaceGivenBackBeforeTheEnd) {
    WordlistTestDir dir;
    writeFile(wordlistName, sortedList(1'500'000)); // 70 MB of records
    std::atomic<bool> cancel{false};
    int64_t partialBytes = 0;
    const IndexBuildResult result = buildLineIndex(
        wordlistName, lineIndexName,
        [&](int64_t done, int64_t total) {
            if (done * 2 < total) return;
            for (const auto& e : fs::directory_iterator("."))
                if (e.path().string().find(".partial-") != std::string::npos)
                    partialBytes = int64_t(e.file_size());
            cancel = true;
        },
        &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_GT(partialBytes, 16 << 20) << "the partial had grown large";
    EXPECT_EQ(dir.listing(), std::vector<std::string>{wordlistName}) << "its name went at once";
    finishBackgroundRemovals();
    EXPECT_EQ(openFilesNamed(".partial-"), 0) << "its blocks are given back, nothing held open";
}

} // namespace
