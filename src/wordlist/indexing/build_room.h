// Whether a line index fits on its disk before a build writes a byte of it: the index's size
// estimated from the word list, against the free space of the folder it goes to. An index that
// is not its list's is worth nothing, and when the disk has no room for both it goes first; the
// list's own index stays until its replacement is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "wordlist/list/index_freshness.h"

// The index a word list makes: its lines estimated from the list's size and a sample of its
// lines (counted exactly when the list is small), 47 bytes each, with a margin for lines
// longer or shorter than the sample's.
struct IndexSizeEstimate {
    int64_t lines = 0;
    int64_t bytes = 0; // with the margin
};
// Reads the sample from the list open on listFd, which is listBytes long. A list that cannot
// be read gives 0 lines: the build then says what is wrong with it.
IndexSizeEstimate estimateIndexSize(int listFd, int64_t listBytes);

// The free space of the file system that holds `folder`, in bytes; none when unknown.
using FreeSpaceSource = std::function<std::optional<int64_t>(const std::string& folder)>;
std::optional<int64_t> freeSpaceOf(const std::string& folder); // statvfs: space for writing

// What a build does about room, from the facts alone.
enum class RoomDecision {
    build,            // room enough: an index already there stays until the new one replaces it
    removeOtherFirst, // room only once the index that is not the list's is gone
    noRoom,           // stop before writing
};
struct RoomFacts {
    int64_t neededBytes = 0;
    std::optional<int64_t> freeBytes; // none: unknown, the build goes ahead
    IndexStanding standing = IndexStanding::missing;
    int64_t existingIndexBytes = 0; // disk space the index already there holds
};
RoomDecision decideRoom(const RoomFacts& facts);

// Sizes as the room message gives them, in decimal units with one decimal: "47.1 GB".
std::string roomBytes(int64_t bytes);

struct IndexRoom {
    RoomDecision decision = RoomDecision::build;
    int64_t neededBytes = 0;
    std::optional<int64_t> freeBytes;
    bool removedOther = false; // the index that was not the list's has been removed
    std::string problem;       // noRoom, or the removal failed: "needs about 47.1 GB, 12.3 GB free"
    bool ok() const { return problem.empty(); }
};

// Estimates the index of wordlistPath, looks at the free space where indexPath goes, and
// removes an index there that is not the list's when only that makes room. Temporary files
// of builds that no longer run are removed first: their space counts as free. A list that
// cannot be read is left for the build to report (the decision is then build).
IndexRoom makeRoomForIndex(const std::string& wordlistPath, const std::string& indexPath,
                           const FreeSpaceSource& freeSpace = freeSpaceOf);

// The line said when the index that was not the list's has been removed to make room.
inline constexpr const char* removedOtherIndexNote =
    "the line index was not built from this word list and there is no room for two: removed it";
