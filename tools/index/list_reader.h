// Reads a word list line by line as the viewer cuts it (lines end at LF, a CR before the LF is
// dropped, a last line needs no LF), keeping only each line's first bytes and its length: a
// file without line ends costs no more memory than one of short lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace index_tool {

struct ListLine {
    std::string head;   // the first bytes of the line, at most ListReader::headBytes
    int64_t length = 0; // the whole line's length
};

class ListReader {
  public:
    static constexpr size_t headBytes = 64; // more than a record's 47

    // Reads at most `byteLimit` bytes of the file, when given (a line cut there ends early).
    explicit ListReader(std::FILE* file, int64_t byteLimit = -1);
    // The next line; false at the end of the file or on a read error.
    bool next(ListLine& line);
    // errno of a failed read, 0 when none failed.
    int error() const { return error_; }
    // Whether the last line given was cut by the byte limit.
    bool cut() const { return cut_; }
    // Bytes of the file taken so far: the lines given and their ends.
    int64_t consumed() const { return read_ - int64_t(filled_ - used_); }

  private:
    bool refill();

    std::FILE* file_;
    std::unique_ptr<char[]> block_;
    size_t used_ = 0, filled_ = 0;
    int64_t left_; // bytes that may still be read, -1 without a limit
    int64_t read_ = 0;
    int error_ = 0;
    bool cut_ = false;
};

} // namespace index_tool
