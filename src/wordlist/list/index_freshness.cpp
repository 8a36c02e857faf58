// The index's modification time against its list's times, and its owner: whose index this is.
#include "wordlist/list/index_freshness.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/file_owner.h"

namespace {

bool later(const struct timespec& a, const struct timespec& b) {
    if (a.tv_sec != b.tv_sec) return a.tv_sec > b.tv_sec;
    return a.tv_nsec > b.tv_nsec;
}
bool same(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Who may have made an index that stands for a list no one else wrote: without the list, the
// owner of the folder that holds the index (who could replace anything in it anyway).
uid_t folderOwner(const std::string& indexPath) {
    const std::filesystem::path index(indexPath);
    const std::string folder = index.has_parent_path() ? index.parent_path().string() : ".";
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 ? st.st_uid : ::geteuid();
}

} // namespace

bool ownedAsTrusted(const struct stat& file, uid_t trusted) {
    if (file.st_uid == ::geteuid()) return true;
    return file.st_uid == trusted && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

IndexStanding indexStanding(const struct stat& list, const struct stat& index) {
    if (!ownedAsTrusted(index, list.st_uid)) return IndexStanding::foreign;
    // The build sets the index's time after it has read the list, so the index's change time is
    // later than anything done to the list before; an edit since, however it is dated, moves the
    // list's change time past it.
    if (same(index.st_mtim, list.st_mtim) && !later(list.st_ctim, index.st_ctim))
        return IndexStanding::listsOwn;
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
    if (::stat(wordlistPath.c_str(), &list) != 0)
        return ownedAsTrusted(index, folderOwner(indexPath)) ? IndexStanding::listMissing
                                                             : IndexStanding::foreign;
    return indexStanding(list, index);
}

const char* standingProblem(IndexStanding s) {
    switch (s) {
    case IndexStanding::missing:
        return "no line index";
    case IndexStanding::notTheLists:
    case IndexStanding::foreign:
        return "not built from the word list beside it";
    default:
        return "";
    }
}

namespace {

// Whose an index is when that bars it, as a clause; empty when its owner may stand for `trusted`.
std::string ownerClause(const struct stat& index, uid_t trusted, const char* trustedOne) {
    if (ownedAsTrusted(index, trusted)) return {};
    if (index.st_uid == trusted)
        return "belongs to " + ownerName(index.st_uid) + ", and " +
               ((index.st_mode & S_IWOTH) != 0 ? "anyone" : "its group") + " may write it";
    return "belongs to " + ownerName(index.st_uid) + ", neither you nor " + trustedOne;
}

} // namespace

std::string standingDetail(const struct stat& list, const struct stat& index) {
    if (const std::string owner = ownerClause(index, list.st_uid, "the word list's owner");
        !owner.empty())
        return "; it " + owner;
    if (same(index.st_mtim, list.st_mtim) && later(list.st_ctim, index.st_ctim))
        return "; the word list was changed, or copied in, after it was built";
    return {};
}

std::string foreignOwnerClause(const std::string& wordlistPath, const std::string& indexPath) {
    struct stat list, index;
    if (::stat(indexPath.c_str(), &index) != 0) return {};
    if (::stat(wordlistPath.c_str(), &list) != 0)
        return ownerClause(index, folderOwner(indexPath), "the folder's owner");
    return ownerClause(index, list.st_uid, "the word list's owner");
}

std::string standingDetail(const std::string& wordlistPath, const std::string& indexPath) {
    struct stat list, index;
    if (::stat(indexPath.c_str(), &index) != 0) return {};
    if (::stat(wordlistPath.c_str(), &list) != 0) {
        const std::string owner = foreignOwnerClause(wordlistPath, indexPath);
        return owner.empty() ? std::string() : "; it " + owner;
    }
    return standingDetail(list, index);
}

int markIndexAsLists(int indexFd, const struct stat& list) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, list.st_mtim};
    return ::futimens(indexFd, times) == 0 ? 0 : errno;
}

bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath) {
    return notTheListsIndex(indexStanding(wordlistPath, indexPath));
}
