#include "wordlist/index_freshness.h"

#include <sys/stat.h>

bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath) {
    struct stat list, index;
    if (::stat(wordlistPath.c_str(), &list) != 0 || ::stat(indexPath.c_str(), &index) != 0)
        return false;
    // Nanoseconds count: a list replaced within the second the index was written is newer.
    if (list.st_mtim.tv_sec != index.st_mtim.tv_sec)
        return list.st_mtim.tv_sec > index.st_mtim.tv_sec;
    return list.st_mtim.tv_nsec > index.st_mtim.tv_nsec;
}
