// The one open for the list and its indexes: regular files only, never a wait.
#include "wordlist/list/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* kindProblem(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return "not a regular file";
}

} // namespace

FileDescriptor openRegularFile(const std::string& path, std::string& why) {
    // Looked at before opening: opening a FIFO for reading waits for a writer.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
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
        why = std::strerror(errno);
        return {};
    }
    if (const char* problem = kindProblem(st)) {
        why = problem;
        return {};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        return {};
    }
    why.clear();
    return fd;
}
