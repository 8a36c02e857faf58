/*
 * Judges staleness by the two files' modification times, taken from the targets when the paths are
 * links.
 */
#include "wordlist/index_freshness.h"

#include <sys/stat.h>

bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath) {
    struct stat list, index;
    if (::stat(wordlistPath.c_str(), &list) != 0 || ::stat(indexPath.c_str(), &index) != 0)
        return false;
    return modifiedLater(list, index);
}

bool modifiedLater(const struct stat& a, const struct stat& b) {
    // Nanoseconds count only between equal seconds: 6 s 0 ns is later than 5 s 9 ns.
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}
