// Following a chain of symbolic links by hand, to its last name (which may not exist).
#include "fileio/link_target.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Links followed at most, as the system does (ELOOP).
constexpr int mostLinks = 40;
} // namespace

std::string linkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path at = path;
    for (int links = 0; links <= mostLinks; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at.string();
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return {};
        target.resize(size_t(n));
        const fs::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return {};
}
