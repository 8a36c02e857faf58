// The few file operations the word-list code needs, straight on POSIX descriptors: whole reads
// and writes that go on after a signal, and a descriptor that closes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads up to size bytes at offset; fewer only at the end of the file. -1 on a read error.
int64_t readFully(int fd, char* data, size_t size, int64_t offset);
// Writes all size bytes at offset; false on a write error (a full disk, a file size limit).
bool writeFully(int fd, const char* data, size_t size, int64_t offset);
// The system's message for the last error, for messages that name the file and the reason.
std::string systemError();
// A new file of mode 0600 named `base`, or "base-1", "base-2"... while a name is taken: nothing
// planted at a name is opened and no link is followed. Its name goes into `made`; -1 (errno set,
// `made` the name last tried) when none can be made.
int createNewFile(const std::string& base, std::string& made);

// An open descriptor, closed when it goes out of scope (or explicitly, to see close's result).
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool close(); // false when the system reports an error on closing

  private:
    int fd_ = -1;
};
