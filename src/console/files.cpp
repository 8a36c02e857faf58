// The console's files: byte streams read line by line and written in big buffered chunks, and
// fixed-length records read with one positioned read each. Every file keeps its own logical
// position; reads and writes go through pread/pwrite at that position, so a file can be read
// and written alternately without the buffers getting out of step.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "fileio/posix_file.h"

namespace console {
namespace {

using core::OpenFile;

// Big enough that reading or writing a large list costs a few system calls per megabyte.
constexpr size_t streamBufferSize = size_t(1) << 21;
constexpr size_t directWriteSize = size_t(1) << 16;

std::vector<std::unique_ptr<OpenFile>>& openFiles() {
    return core::state().files.open;
}

OpenFile* lookup(File file) {
    if (file < 1 || size_t(file) > openFiles().size()) return nullptr;
    return openFiles()[size_t(file) - 1].get();
}

File enter(int fd, int64_t recordLength) {
    auto entry = std::make_unique<OpenFile>();
    entry->fd = fd;
    entry->recordLength = recordLength;
    auto& files = openFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]) {
            files[i] = std::move(entry);
            return File(i + 1);
        }
    }
    files.push_back(std::move(entry));
    return File(openFiles().size());
}

bool flushWrites(OpenFile& f) {
    if (f.writeData.empty()) return !f.writeFailed;
    if (!f.writeFailed && !writeFully(f.fd, f.writeData.data(), f.writeData.size(), f.writeStart))
        f.writeFailed = true;
    f.writeData.clear();
    return !f.writeFailed;
}

// Makes sure the read-ahead holds the byte at the logical position; false at the end or on a
// read error (then readFailed is set).
bool fillReadAhead(OpenFile& f) {
    int64_t end = f.readStart + int64_t(f.readSize);
    if (f.position >= f.readStart && f.position < end) return true;
    if (f.readFailed) return false;
    flushWrites(f); // a read must see what was written before it
    if (!f.readData) f.readData = std::make_unique_for_overwrite<char[]>(streamBufferSize);
    ssize_t n = readFully(f.fd, f.readData.get(), streamBufferSize, f.position);
    if (n < 0) {
        f.readFailed = true;
        n = 0;
    }
    f.readSize = size_t(n);
    f.readStart = f.position;
    return n > 0;
}

} // namespace

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

File openBinary(const std::string& path) {
    // An existing file is opened as it is (a link to a list on another disk too); a missing one
    // is made new, never through a link at the name (someone may have planted one pointing to
    // where the user would not create a file) nor over a file that appeared meanwhile.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    for (int tries = 0; fd < 0 && errno == ENOENT && tries < 2; ++tries) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    // A file that may be read but not written (a shared list on a read-only disk) still opens;
    // writing to it then fails like any other write error.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    return enter(fd, 0);
}

File openRecords(const std::string& path, int64_t recordLength) {
    if (recordLength < 1) return 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    return enter(fd, recordLength);
}

int64_t fileLength(File file) {
    OpenFile* f = lookup(file);
    if (!f) return 0;
    struct stat st;
    int64_t length = ::fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : 0;
    if (!f->writeData.empty())
        length = std::max(length, f->writeStart + int64_t(f->writeData.size()));
    return length;
}

bool readLine(File file, std::string& line) {
    line.clear();
    OpenFile* f = lookup(file);
    if (!f || !fillReadAhead(*f)) return false;
    for (;;) {
        const char* data = f->readData.get();
        size_t from = size_t(f->position - f->readStart);
        size_t available = f->readSize - from;
        const void* lf = std::memchr(data + from, '\n', available);
        if (lf) {
            size_t length = size_t(static_cast<const char*>(lf) - (data + from));
            line.append(data + from, length);
            f->position += int64_t(length) + 1;
            break;
        }
        line.append(data + from, available);
        f->position += int64_t(available);
        if (!fillReadAhead(*f)) break; // the last line needs no LF
    }
    // The CR of a CR LF pair (or one left at the very end of the file) is not part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool atEnd(File file) {
    OpenFile* f = lookup(file);
    return !f || !fillReadAhead(*f);
}

bool fileFailed(File file) {
    OpenFile* f = lookup(file);
    return !f || f->readFailed || f->writeFailed;
}

bool writeBytes(File file, std::string_view bytes) {
    OpenFile* f = lookup(file);
    if (!f || f->recordLength > 0) return false;
    if (f->writeFailed) return false;
    // Written bytes replace whatever the read-ahead holds for them.
    f->readSize = 0;
    if (!f->writeData.empty() && f->writeStart + int64_t(f->writeData.size()) != f->position)
        flushWrites(*f);
    if (f->writeData.size() + bytes.size() > streamBufferSize && !flushWrites(*f)) return false;
    if (f->writeData.empty()) f->writeStart = f->position;
    // A big chunk goes to the system as it is, without a copy into the buffer.
    if (f->writeData.empty() && bytes.size() >= directWriteSize) {
        if (!writeFully(f->fd, bytes.data(), bytes.size(), f->position)) {
            f->writeFailed = true;
            return false;
        }
        f->position += int64_t(bytes.size());
        return true;
    }
    if (f->writeData.capacity() < streamBufferSize) f->writeData.reserve(streamBufferSize);
    f->writeData.insert(f->writeData.end(), bytes.begin(), bytes.end());
    f->position += int64_t(bytes.size());
    return true;
}

void readRecord(File file, int64_t n, char* out) {
    OpenFile* f = lookup(file);
    if (!f || f->recordLength < 1) return;
    const int64_t length = f->recordLength;
    std::memset(out, 0, size_t(length));
    if (n < 1 || n - 1 > INT64_MAX / length) return;
    // One positioned read: a record cut by the end of the file keeps its zero tail.
    ssize_t got;
    do {
        got = ::pread(f->fd, out, size_t(length), (n - 1) * length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) std::memset(out, 0, size_t(length));
}

bool closeFile(File file) {
    OpenFile* f = lookup(file);
    if (!f) return false;
    bool ok = flushWrites(*f);
    if (::close(f->fd) != 0 && errno != EINTR) ok = false;
    openFiles()[size_t(file) - 1].reset();
    return ok;
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string installedFont() {
    return core::state().platform->installedFont();
}

std::string systemMonospaceFont() {
    return core::state().platform->systemMonospaceFont();
}

namespace core {
FileTable::~FileTable() {
    for (auto& f : open)
        if (f) ::close(f->fd);
}
} // namespace core

} // namespace console
