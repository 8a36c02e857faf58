// What tarvolique-index prints: results on standard output, checked for write errors up to the
// last flush, and messages on standard error, each naming the file and the reason.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace index_tool {

// Standard output for results. A failed write (a full disk, a closed pipe reader, /dev/full)
// is remembered, and everything after it is dropped: a command stops at the first write that
// fails, and the failure is told once, by finish().
class Output {
  public:
    explicit Output(std::FILE* stream) : stream_(stream) {}
    // False once any write has failed.
    bool write(std::string_view text);
    bool line(std::string_view text) { return write(text) && write("\n"); }
    // When the output is a pipe, asks for one that holds a mebibyte (what the system allows):
    // rows written a few mebibytes at a time then wake its reader a few times, not once every
    // 64 KiB.
    void widenPipe();
    // Hands what was written on at once (rows as they are found); false once any write failed.
    bool flush();
    // Flushes. After a write error it says so on standard error (but for a closed pipe) and gives
    // 2; otherwise `status`.
    int finish(int status);
    bool failed() const { return error_ != 0; }

  private:
    std::FILE* stream_;
    int error_ = 0; // errno of the first failed write
};

// Every failure is one message on standard error, "tarvolique-index: PATH: REASON", with
// "(HINT)" after it when there is one.

// "tarvolique-index: MESSAGE"; gives 2, the exit status of trouble.
int fail(std::string_view message);
// "tarvolique-index: PATH: REASON (HINT)"; gives 2.
int failWith(std::string_view path, std::string_view reason, std::string_view hint = {});
// The same with the system's text for `error`.
int failOn(std::string_view path, int error, std::string_view hint = {});
// "tarvolique-index: warning: MESSAGE" on standard error.
void warn(std::string_view message);
// Says what is wrong with the command line (unless getopt_long has said it: an empty message)
// and where the help is; gives 2.
int usageError(std::string_view command, std::string_view message);

// Whether messages go to a terminal in a UTF-8 locale (LC_CTYPE).
bool terminalTakesUtf8();

// `text` between single quotes, bytes outside printable ASCII written as \xNN, cut after
// `limit` bytes with "..." so a binary file's line stays readable. In a UTF-8 locale the
// well-formed characters beyond ASCII stay as they are (the user's word as typed).
std::string quoted(std::string_view text, size_t limit = 64);

} // namespace index_tool
