// Following a chain of symbolic links by hand, to its last name (which may not exist), through
// links of the user's only.
#include "fileio/link_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/file_owner.h"

namespace {
// Links followed at most, as the system does (ELOOP).
constexpr int mostLinks = 40;

// A link is followed when the user or root made it, as the kernel's protected_symlinks does in
// sticky folders; root's links are the system's own.
bool trustedLink(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

std::string refused(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return {};
}

} // namespace

std::string linkTarget(const std::string& path, std::string* problem) {
    namespace fs = std::filesystem;
    fs::path at = path;
    if (problem) problem->clear();
    for (int links = 0; links <= mostLinks; ++links) {
        struct stat st;
        const bool there = ::lstat(at.c_str(), &st) == 0;
        if (!there || !S_ISLNK(st.st_mode)) {
            if (!there || links == 0) return at.string();
            // The end of a chain: a file the user's link leads to is written only when it is
            // the user's own regular file.
            if (!S_ISREG(st.st_mode))
                return refused(problem, "a link to " + at.string() +
                                            ", which is not a regular file: it is not followed");
            if (st.st_uid != ::geteuid())
                return refused(problem, "a link to " + at.string() + ", a file of " +
                                            ownerName(st.st_uid) +
                                            ", not yours: it is not followed");
            return at.string();
        }
        if (!trustedLink(st)) {
            const std::string which =
                links == 0 ? "a link" : "a link that leads through " + at.string() + ", a link";
            return refused(problem, which + " of " + ownerName(st.st_uid) +
                                        ", not yours or root's: it is not followed");
        }
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) break;
        target.resize(size_t(n));
        const fs::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return refused(problem, std::strerror(ELOOP));
}

std::string replaceProblem(const std::string& target, const struct stat* atStart) {
    struct stat now;
    if (::lstat(target.c_str(), &now) != 0)
        return errno == ENOENT ? std::string()
                               : target + " cannot be looked at: " + std::strerror(errno);
    const bool same = atStart && atStart->st_dev == now.st_dev && atStart->st_ino == now.st_ino &&
                      atStart->st_uid == now.st_uid;
    if (S_ISREG(now.st_mode) && (now.st_uid == ::geteuid() || same)) return {};
    if (S_ISLNK(now.st_mode))
        return target + " became a link of " + ownerName(now.st_uid) + " meanwhile: not replaced";
    if (!S_ISREG(now.st_mode)) return target + " is not a regular file: not replaced";
    return target + " became a file of " + ownerName(now.st_uid) + " meanwhile: not replaced";
}
