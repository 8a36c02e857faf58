// The room check before a build: the index's size estimated from a sample of the list.
#include "wordlist/indexing/build_room.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "fileio/link_target.h"
#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/indexing/progress_figures.h"
#include "wordlist/list/records.h"

namespace {

// A list up to this size is counted line by line; a larger one is sampled at evenly spread
// places, a few milliseconds even on a cold disk.
constexpr int64_t countedWhole = int64_t(4) << 20;
constexpr int samplePlaces = 32;
constexpr int64_t sampleBytes = int64_t(64) << 10;
// Sorted lists drift in line length from one part to the next: the sample's count plus this.
constexpr double sampleMargin = 0.03;

int64_t linesIn(const char* data, int64_t size) {
    return int64_t(std::count(data, data + size, '\n'));
}

} // namespace

IndexSizeEstimate estimateIndexSize(int listFd, int64_t listBytes) {
    IndexSizeEstimate estimate;
    if (listBytes <= 0) return estimate;
    if (listBytes <= countedWhole) {
        auto data = std::make_unique_for_overwrite<char[]>(size_t(listBytes));
        if (readFully(listFd, data.get(), size_t(listBytes), 0) != listBytes) return estimate;
        estimate.lines = linesIn(data.get(), listBytes) + (data[size_t(listBytes - 1)] != '\n');
        estimate.bytes = estimate.lines * recordLength;
        return estimate;
    }
    // The line ends a byte, over all the samples: a sample inside one long line (or a hole in
    // the file) counts as the bytes without a line end that it is.
    auto data = std::make_unique_for_overwrite<char[]>(size_t(sampleBytes));
    int64_t lines = 0, bytes = 0;
    for (int i = 0; i < samplePlaces; ++i) {
        const int64_t at = (listBytes - sampleBytes) / (samplePlaces - 1) * i;
        const int64_t got = readFully(listFd, data.get(), size_t(sampleBytes), at);
        if (got <= 0) return IndexSizeEstimate{};
        lines += linesIn(data.get(), got);
        bytes += got;
    }
    estimate.lines =
        int64_t(double(listBytes) * double(lines) / double(bytes) * (1 + sampleMargin)) + 1;
    estimate.bytes = estimate.lines * recordLength;
    return estimate;
}

std::optional<int64_t> freeSpaceOf(const std::string& folder) {
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

RoomDecision decideRoom(const RoomFacts& f) {
    if (!f.freeBytes || f.neededBytes <= *f.freeBytes) return RoomDecision::build;
    // Only an index that is not the list's may go before its replacement is complete.
    if (notTheListsIndex(f.standing) &&
        f.neededBytes <= *f.freeBytes + f.existingIndexBytes)
        return RoomDecision::removeOtherFirst;
    return RoomDecision::noRoom;
}

std::string roomBytes(int64_t bytes) {
    return decimalByteCount(double(bytes));
}

IndexRoom makeRoomForIndex(const std::string& wordlistPath, const std::string& indexPath,
                           const FreeSpaceSource& freeSpace) {
    IndexRoom room;
    removeStalePartialIndexes(indexPath);
    std::string why;
    FileDescriptor list = openRegularFile(wordlistPath, why);
    struct stat listStat;
    if (!list.isOpen() || ::fstat(list.get(), &listStat) != 0)
        return room; // the build says what is wrong with the list
    room.neededBytes = estimateIndexSize(list.get(), int64_t(listStat.st_size)).bytes;
    list.close();

    // The folder really written: where a link at the index's name points. A link that is not
    // followed (someone else's) is no place to measure, nor its target a file to remove.
    std::string refused;
    const std::string written = linkTarget(indexPath, &refused);
    if (!refused.empty()) {
        room.problem = refused; // said after the index's name
        return room;
    }
    const std::filesystem::path index(written.empty() ? indexPath : written);
    const std::string folder = index.has_parent_path() ? index.parent_path().string() : ".";
    room.freeBytes = freeSpace(folder);

    RoomFacts facts{room.neededBytes, room.freeBytes, IndexStanding::missing, 0};
    struct stat indexStat;
    if (::stat(indexPath.c_str(), &indexStat) == 0) {
        facts.standing = indexStanding(listStat, indexStat);
        // Another name for the same file keeps its blocks: removing this one frees nothing.
        if (S_ISREG(indexStat.st_mode) && indexStat.st_nlink == 1)
            facts.existingIndexBytes = int64_t(indexStat.st_blocks) * 512;
    }
    room.decision = decideRoom(facts);
    const std::string needs = "needs about " + roomBytes(room.neededBytes) + ", " +
                              roomBytes(room.freeBytes.value_or(0)) + " free";
    if (room.decision == RoomDecision::noRoom) room.problem = needs;
    if (room.decision == RoomDecision::removeOtherFirst) {
        // The file itself goes, where a link at its name points: the link stays for the build.
        if (::unlink(index.c_str()) == 0)
            room.removedOther = true;
        else
            room.problem =
                needs + " (the index not built from this list cannot be removed: " + systemError() +
                ")";
    }
    return room;
}
