// Writing results and messages, with write errors told once.
#include "output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>

#include "text/quoted_bytes.h"

#include "command.h"

namespace index_tool {

namespace {
constexpr const char* programName = "tarvolique-index";
} // namespace

bool Output::write(std::string_view text) {
    if (error_ != 0) return false;
    if (text.empty() || std::fwrite(text.data(), 1, text.size(), stream_) == text.size())
        return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

void Output::widenPipe() {
    const int fd = ::fileno(stream_);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    // Refused beyond the system's limit for users: then the pipe stays as it is.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

bool Output::flush() {
    if (error_ != 0) return false;
    if (std::fflush(stream_) == 0) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

int Output::finish(int status) {
    if (error_ == 0 && std::fflush(stream_) != 0) error_ = errno != 0 ? errno : EIO;
    if (error_ == 0 && std::ferror(stream_)) error_ = EIO;
    if (error_ == 0) return status;
    // A reader that closed the pipe ends the program by SIGPIPE, silently; with SIGPIPE ignored
    // the write fails with EPIPE instead, told once as every other failed write is.
    std::fprintf(stderr, "%s: standard output: %s\n", programName, std::strerror(error_));
    return exitTrouble;
}

int fail(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", programName, int(message.size()), message.data());
    return exitTrouble;
}

int failWith(std::string_view path, std::string_view reason, std::string_view hint) {
    std::string message = std::string(path) + ": " + std::string(reason);
    if (!hint.empty()) message += " (" + std::string(hint) + ")";
    return fail(message);
}

int failOn(std::string_view path, int error, std::string_view hint) {
    return failWith(path, std::strerror(error != 0 ? error : EIO), hint);
}

void warn(std::string_view message) {
    std::fprintf(stderr, "%s: warning: %.*s\n", programName, int(message.size()), message.data());
}

int usageError(std::string_view command, std::string_view message) {
    const std::string name = command.empty()
                                 ? std::string(programName)
                                 : programName + std::string(" ") + std::string(command);
    if (!message.empty())
        std::fprintf(stderr, "%s: %.*s\n", name.c_str(), int(message.size()), message.data());
    std::fprintf(stderr, "Try '%s --help'.\n", name.c_str());
    return 2;
}

bool terminalTakesUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

std::string quoted(std::string_view text, size_t limit) {
    return quotedBytes(text, limit, terminalTakesUtf8());
}

} // namespace index_tool
