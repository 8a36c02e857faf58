// The one open for reading the list, its indexes and the fonts: regular files only, never a wait.
#include "fileio/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kindProblem(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return std::strerror(EISDIR);
    }
    errno = 0;
    return "not a regular file";
}

} // namespace

std::string danglingLinkProblem(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? size_t(n) : 0);
    return "a dangling link to " + target + " (" + std::strerror(ENOENT) + ")";
}

FileDescriptor openRegularFile(const std::string& path, std::string& why) {
    // Looked at before opening: opening a FIFO for reading waits for a writer.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        why = error == ENOENT ? danglingLinkProblem(path) : "";
        if (why.empty()) why = std::strerror(error);
        errno = error;
        return {};
    }
    if (const char* problem = kindProblem(st)) {
        why = problem;
        return {};
    }
    // Something else may take the name in between: the open does not wait, and what it opened
    // is looked at again.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        why = std::strerror(error);
        errno = error;
        return {};
    }
    if (const char* problem = kindProblem(st)) {
        why = problem;
        return {};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        why = std::strerror(error);
        fd.close();
        errno = error;
        return {};
    }
    why.clear();
    return fd;
}
