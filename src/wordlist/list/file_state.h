// Whether a file is still as it was: what a build and the browser over the list compare before
// they trust what they read of it.
#pragma once

#include <sys/stat.h>

// Two looks at a file see it the same: the same device and inode, size, modification and change
// times (no write, truncation, replacement or change of date in between; the change time cannot
// be set back by anyone).
inline bool sameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
