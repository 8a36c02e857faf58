// Opening the line index and reading one entry at a time.
#include "wordlist/list/line_index.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

bool fetchEntryIfInMemory(const LineIndex& index, EntryNumber n, Entry& entry) {
    if (index.fd < 0 || n < 1 || n - 1 > INT64_MAX / recordLength) {
        entry = Entry{};
        return true;
    }
    Entry read{};
    int64_t got = 0;
    while (got < int64_t(sizeof read.bytes)) {
        iovec part{read.bytes + got, sizeof read.bytes - size_t(got)};
        const ssize_t n2 = ::preadv2(index.fd, &part, 1, (n - 1) * recordLength + got, RWF_NOWAIT);
        if (n2 > 0) {
            got += n2;
            continue;
        }
        if (n2 < 0 && errno == EINTR) continue;
        if (n2 < 0 && errno == EAGAIN) return false;
        if (n2 < 0) read = Entry{}; // as fetchEntry: a record that cannot be read is zeros
        break;                      // the end of the file: the zero tail stays
    }
    entry = read;
    return true;
}

void closeLineIndex(LineIndex& index) {
    if (index.fd >= 0) ::close(index.fd);
    index = LineIndex{};
}
