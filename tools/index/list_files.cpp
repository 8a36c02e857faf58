#include "list_files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "output.h"
#include "wordlist/line_index.h"

namespace index_tool {

bool ListFiles::enter() const {
    if (dir_.empty() || ::chdir(dir_.c_str()) == 0) return true;
    failOn(dir_, errno);
    return false;
}

std::string ListFiles::list() const {
    return shown(wordlistName);
}

std::string ListFiles::index() const {
    return shown(lineIndexName);
}

std::string ListFiles::shown(const char* name) const {
    return dir_.empty() ? std::string(name) : (std::filesystem::path(dir_) / name).string();
}

int readableFileError(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    ::close(fd);
    return error;
}

int presenceError(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 ? 0 : errno;
}

int64_t fileSize(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? int64_t(st.st_size) : -1;
}

int writableFolderError() {
    return ::access(".", W_OK) == 0 ? 0 : errno;
}

} // namespace index_tool
