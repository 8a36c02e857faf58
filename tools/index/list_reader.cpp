// Reading a word list's lines as the viewer cuts them.
#include "list_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace index_tool {

namespace {
constexpr size_t blockBytes = size_t(1) << 20;
} // namespace

ListReader::ListReader(std::FILE* file, int64_t byteLimit)
    : file_(file), block_(std::make_unique_for_overwrite<char[]>(blockBytes)), left_(byteLimit) {}

// A negative left_ means no limit and stays as it is; a limit counts down to 0, where nothing is
// read and false comes back as at the file's end.
bool ListReader::refill() {
    used_ = 0;
    const size_t want = left_ < 0 ? blockBytes : size_t(std::min<int64_t>(left_, blockBytes));
    filled_ = want == 0 ? 0 : std::fread(block_.get(), 1, want, file_);
    if (left_ > 0) left_ -= int64_t(filled_);
    read_ += int64_t(filled_);
    if (filled_ == 0 && std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    return filled_ > 0;
}

bool ListReader::next(ListLine& line) {
    line.head.clear();
    line.length = 0;
    cut_ = false;
    bool started = false;
    char last = 0;
    for (;;) {
        if (used_ == filled_ && !refill()) {
            // Running out of the limit before a line has begun is a plain end, not a cut.
            cut_ = started && left_ == 0;
            break;
        }
        const char* start = block_.get() + used_;
        const size_t available = filled_ - used_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t taken = lf ? size_t(lf - start) : available;
        if (line.head.size() < headBytes)
            line.head.append(start, std::min(taken, headBytes - line.head.size()));
        // Kept across refills: with a CR last in one block and the LF first in the next, taken is
        // 0 and the CR is known only from here.
        if (taken > 0) last = start[taken - 1];
        line.length += int64_t(taken);
        started = true;
        used_ += taken;
        if (lf) {
            ++used_;
            break;
        }
    }
    // An empty line has started and is given; a line broken off by a read error is not.
    if (!started || error_ != 0) return false;
    // "abc\r\n" goes from length 4 to 3, and head loses its CR too.
    if (line.length > 0 && last == '\r') {
        --line.length;
        if (line.head.size() > size_t(line.length)) line.head.resize(size_t(line.length));
    }
    return true;
}

} // namespace index_tool
