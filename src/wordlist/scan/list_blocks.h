// The word list read in blocks of its lines, for matching without the index: a block is read
// with the byte before it and, after it, the reach of its last line (the bytes that line's
// record keeps), so the lines that start in it are matched, and their records formed, from the
// block alone (BlockMatcher::matchLines). The first blocks grow from a sixteenth of the others,
// doubling: the first matches of a common pattern come out once a few pages are read, before a
// reader's whole buffer is touched.
#pragma once

#include <cstddef>
#include <cstdint>

class ListBlocks {
  public:
    // Readable bytes behind a block as read, for the 64-byte steps of the matcher.
    static constexpr size_t slackBytes = 64;

    ListBlocks() = default;
    ListBlocks(int64_t listBytes, int64_t blockBytes);

    // The blocks that start before the end of the list (none for an empty list).
    int64_t count() const { return count_; }
    // Where block `block` starts, and where the next one does (the list's end for the last).
    int64_t start(int64_t block) const;
    int64_t end(int64_t block) const;
    // Room for any block as read, its slack included.
    size_t bufferBytes() const;
    // Reads block `block` of the list open on `fd` into `buffer`: the byte before it (an LF at
    // the start of the list), its own bytes, the reach of its last line, and slackBytes zero
    // bytes behind. Gives the bytes read, the slack not counted (matchLines' `size`), or -1
    // when the list could not be read (errno says why) or came out shorter than `listBytes`
    // (errno 0).
    int64_t read(int fd, int64_t block, char* buffer) const;

  private:
    int64_t listBytes_ = 0;
    int64_t blockBytes_ = 1;
    int64_t count_ = 0;
};
