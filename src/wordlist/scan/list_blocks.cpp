// The list's block layout: where each block starts and what is read with it.
#include "wordlist/scan/list_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileio/posix_file.h"
#include "wordlist/list/records.h"

namespace {
// Bytes read past a block: the rest of a line that starts in it, as far as its record.
constexpr int64_t lineReach = recordLength - 1;
// The first blocks, of 1/16, 1/8, 1/4 and 1/2 of the others.
constexpr int64_t growingBlocks = 4;
} // namespace

ListBlocks::ListBlocks(int64_t listBytes, int64_t blockBytes)
    : listBytes_(std::max<int64_t>(0, listBytes)), blockBytes_(std::max<int64_t>(1, blockBytes)) {
    if (listBytes_ == 0) return;
    count_ = 1;
    while (count_ <= growingBlocks && start(count_) < listBytes_)
        ++count_;
    const int64_t rest = listBytes_ - start(count_);
    if (rest > 0) count_ += (rest + blockBytes_ - 1) / blockBytes_;
}

int64_t ListBlocks::start(int64_t block) const {
    const int64_t first = std::max<int64_t>(1, blockBytes_ / 16);
    if (block <= growingBlocks) return first * ((int64_t(1) << block) - 1);
    return first * ((int64_t(1) << growingBlocks) - 1) + (block - growingBlocks) * blockBytes_;
}

int64_t ListBlocks::end(int64_t block) const {
    return std::min(start(block + 1), listBytes_);
}

size_t ListBlocks::bufferBytes() const {
    // The last growing block, of half the others, is the larger one only for blocks of fewer
    // than 16 bytes.
    const int64_t largest = std::max(blockBytes_, start(growingBlocks) - start(growingBlocks - 1));
    return size_t(largest + 1 + lineReach) + slackBytes;
}

int64_t ListBlocks::read(int fd, int64_t block, char* buffer) const {
    const int64_t from = start(block);
    const int64_t to = std::min(end(block) + lineReach, listBytes_);
    const int64_t size = 1 + to - from;
    int64_t got;
    errno = 0;
    if (from == 0) {
        buffer[0] = '\n'; // the list starts a line
        const int64_t read = readFully(fd, buffer + 1, size_t(size - 1), 0);
        got = read < 0 ? -1 : 1 + read;
    } else {
        got = readFully(fd, buffer, size_t(size), from - 1);
    }
    if (got != size) {
        if (got >= 0) errno = 0; // shorter than it was
        return -1;
    }
    std::memset(buffer + size, 0, slackBytes);
    return size;
}
