// Whole reads and writes on descriptors, retried on EINTR and short transfers.
#include "fileio/posix_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Transfers whole blocks at explicit offsets, so the descriptor's own file position is neither
// used nor moved. A read of 100 bytes that gets 60 next asks for 40 at offset + 60; the end of the
// file gives a short count, not an error.
int64_t readFully(int fd, char* data, size_t size, int64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

bool writeFully(int fd, const char* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO; // nothing written and no reason given
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

int createNewFile(const std::string& base, std::string& made) {
    constexpr int namesTried = 16;
    int fd = -1;
    // Tries base, then base-1 to base-15. O_EXCL makes a taken name fail with EEXIST; another
    // error ends the search.
    for (int taken = 0; fd < 0 && taken < namesTried; ++taken) {
        made = taken > 0 ? base + '-' + std::to_string(taken) : base;
        fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

std::string systemError() {
    return std::strerror(errno);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

bool FileDescriptor::close() {
    if (fd_ < 0) return true;
    // On Linux the descriptor is already gone after EINTR, and a retry could close one another
    // thread has just opened.
    const bool ok = ::close(fd_) == 0 || errno == EINTR;
    fd_ = -1;
    return ok;
}
