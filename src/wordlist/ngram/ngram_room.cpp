// The n-gram build's room check: its need from the line index's size, against the free space.
#include "wordlist/ngram/ngram_room.h"

#include <filesystem>
#include <sys/stat.h>

int64_t ngramRoomNeeded(int64_t indexBytes) {
    return indexBytes / 5;
}

std::string ngramRoomProblem(const std::string& indexPath, const std::string& ngramPath,
                             const FreeSpaceSource& freeSpace) {
    struct stat index;
    if (::stat(indexPath.c_str(), &index) != 0) return {}; // the build says what is wrong
    const std::filesystem::path target(ngramPath);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::optional<int64_t> free = freeSpace(folder);
    const int64_t needed = ngramRoomNeeded(int64_t(index.st_size));
    if (!free || needed <= *free) return {};
    return "needs about " + roomBytes(needed) + ", " + roomBytes(*free) + " free";
}
