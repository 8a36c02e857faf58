// The index's modification time against its list's times: whose index this is.
#include "wordlist/list/index_freshness.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool later(const struct timespec& a, const struct timespec& b) {
    if (a.tv_sec != b.tv_sec) return a.tv_sec > b.tv_sec;
    return a.tv_nsec > b.tv_nsec;
}
bool same(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

IndexStanding indexStanding(const struct stat& list, const struct stat& index) {
    if (same(index.st_mtim, list.st_mtim)) return IndexStanding::listsOwn;
    // An index of the older rule took the time its build ended, and its change time is no
    // earlier. Anything done to the list since (a copy that kept an older date, a touch into the
    // past, an edit) moved the list's change time past it, which no user can set back. An index
    // whose modification time lies ahead of its own change time was dated by hand, or by a build
    // from a list dated ahead: its time says nothing of when it was made, so it counts only as
    // its list's own.
    if (later(index.st_mtim, list.st_mtim) && !later(index.st_mtim, index.st_ctim) &&
        !later(list.st_ctim, index.st_mtim))
        return IndexStanding::olderRule;
    return IndexStanding::notTheLists;
}

IndexStanding indexStanding(const std::string& wordlistPath, const std::string& indexPath) {
    struct stat list, index;
    if (::stat(indexPath.c_str(), &index) != 0) return IndexStanding::missing;
    if (::stat(wordlistPath.c_str(), &list) != 0) return IndexStanding::listMissing;
    return indexStanding(list, index);
}

const char* standingProblem(IndexStanding s) {
    switch (s) {
    case IndexStanding::missing:
        return "no line index";
    case IndexStanding::notTheLists:
        return "not built from the word list beside it";
    default:
        return "";
    }
}

int markIndexAsLists(int indexFd, const struct stat& list) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, list.st_mtim};
    return ::futimens(indexFd, times) == 0 ? 0 : errno;
}

bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath) {
    return indexStanding(wordlistPath, indexPath) == IndexStanding::notTheLists;
}
