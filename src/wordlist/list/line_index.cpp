// Opening the line index and reading one entry at a time.
#include "wordlist/list/line_index.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/regular_file.h"

LineIndex openLineIndex(const std::string& path) {
    LineIndex index;
    std::string why; // a folder, a FIFO or a device is no index, and is not waited on
    FileDescriptor opened = openRegularFile(path, why);
    if (!opened.isOpen()) {
        index.openProblem = why;
        return index;
    }
    const int fd = opened.release();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        index.openProblem = std::strerror(errno);
        ::close(fd);
        return index;
    }
    index.fd = fd;
    index.entryCount = int64_t(st.st_size) / recordLength;
    return index;
}

Entry fetchEntry(const LineIndex& index, EntryNumber n) {
    Entry entry{};
    if (index.fd < 0 || n < 1 || n - 1 > INT64_MAX / recordLength) return entry;
    // One positioned read: a record cut by the end of the file keeps its zero tail.
    ssize_t got;
    do {
        got = ::pread(index.fd, entry.bytes, sizeof entry.bytes, (n - 1) * recordLength);
    } while (got < 0 && errno == EINTR);
    if (got < 0) std::memset(entry.bytes, 0, sizeof entry.bytes);
    return entry;
}

void closeLineIndex(LineIndex& index) {
    if (index.fd >= 0) ::close(index.fd);
    index = LineIndex{};
}
