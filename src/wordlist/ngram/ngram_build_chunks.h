// The n-gram build's scratch chunks: writes in order through a buffer, and a chunk's lists read
// back in order for the merge (each a SegmentHead, then its encoded bytes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"

namespace ngram::building {

// A chunk's list of one gram in the scratch file, before its encoded bytes.
struct SegmentHead {
    uint32_t code;
    uint32_t bytes;
    uint64_t count;
    int64_t start; // the entry ordinal its first token follows: -1, or the last of a chunk before
    int64_t last;  // its last entry ordinal
};
static_assert(sizeof(SegmentHead) == 32);

// A chunk's list held in memory: its head and where its encoded bytes lie.
using ListPiece = std::pair<SegmentHead, const uint8_t*>;

// A chunk's list as it goes on from the chunk lists before it in the file. Each was encoded
// from its own `start`; when that is not the last entry written before it (a part's list
// follows the part before's), its first token is made again: `first` then holds it, and the
// rest of the list follows from `rest`.
struct JoinedPiece {
    uint8_t first[maxTokenBytes];
    size_t firstBytes = 0;
    const uint8_t* rest = nullptr;
    const uint8_t* end = nullptr;
    size_t bytes() const { return firstBytes + size_t(end - rest); }
};
// False when the list's first token cannot be read or does not follow `previous`.
inline bool joinPiece(const SegmentHead& head, const uint8_t* list, int64_t previous,
                      JoinedPiece& out) {
    out.rest = list;
    out.end = list + head.bytes;
    out.firstBytes = 0;
    if (head.start == previous) return true;
    PostingToken token;
    out.rest = getToken(list, out.end, head.start, token);
    if (!out.rest || token.first <= previous) return false;
    out.firstBytes = size_t(putToken(out.first, previous, token.first, token.extra) - out.first);
    return true;
}

// Sequential writes through a buffer, hashed when asked.
class BufferedWriter {
  public:
    BufferedWriter(int fd, int64_t offset, size_t capacity = size_t(1) << 20)
        : fd_(fd), offset_(offset), buffer_(new uint8_t[capacity]), capacity_(capacity) {}
    void write(const void* data, size_t size) {
        if (hash_) hash_->update(data, size);
        if (used_ + size > capacity_) flush();
        if (size >= capacity_) {
            ok_ = ok_ && writeFully(fd_, static_cast<const char*>(data), size, offset_);
            offset_ += int64_t(size);
            return;
        }
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    // Room for up to `size` bytes at the end, filled in place and then kept with `keep` (not
    // hashed): no copy of what is encoded.
    uint8_t* room(size_t size) {
        if (used_ + size > capacity_) flush();
        if (size > capacity_) {
            buffer_.reset(new uint8_t[size]);
            capacity_ = size;
        }
        return buffer_.get() + used_;
    }
    void keep(size_t size) { used_ += size; }
    bool flush() {
        if (used_ > 0)
            ok_ = ok_ &&
                  writeFully(fd_, reinterpret_cast<const char*>(buffer_.get()), used_, offset_);
        offset_ += int64_t(used_);
        used_ = 0;
        return ok_;
    }
    int64_t offset() const { return offset_ + int64_t(used_); }
    void hashInto(StreamHash* hash) { hash_ = hash; }
    bool ok() const { return ok_; }

  private:
    int fd_;
    int64_t offset_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_, used_ = 0;
    StreamHash* hash_ = nullptr;
    bool ok_ = true;
};

// One chunk's lists for the merge, in code order: each a head, then its encoded bytes.
class ChunkSource {
  public:
    virtual ~ChunkSource() = default;
    virtual bool atEnd() const = 0;
    // The next list's head; false when it cannot be read.
    virtual bool head(SegmentHead& out) = 0;
    // The `size` bytes of the list whose head was read: where they lie, or copied into
    // `spare`; nullptr when they cannot be read.
    virtual const uint8_t* list(size_t size, std::vector<uint8_t>& spare) = 0;
    virtual bool skip(size_t size) = 0;
    virtual int64_t consumed() const = 0; // bytes of the chunk gone through
    virtual int64_t bytes() const = 0;    // of the whole chunk
};

// A chunk in the scratch file, read in order.
class ChunkStream final : public ChunkSource {
  public:
    ChunkStream(int fd, int64_t from, int64_t to, size_t bufferBytes)
        : fd_(fd), from_(from), at_(from), end_(to),
          capacity_(
              size_t(std::min<int64_t>(int64_t(bufferBytes), std::max<int64_t>(1, to - from)))) {}
    bool atEnd() const override { return at_ == end_ && used_ == size_; }
    bool head(SegmentHead& out) override { return read(&out, sizeof out); }
    const uint8_t* list(size_t size, std::vector<uint8_t>& spare) override {
        // Most lists lie whole in the buffer: not copied out.
        if (size <= size_ - used_) {
            used_ += size;
            return buffer_.data() + used_ - size;
        }
        spare.resize(size);
        return read(spare.data(), size) ? spare.data() : nullptr;
    }
    bool skip(size_t size) override {
        const size_t held = std::min(size, size_ - used_);
        used_ += held;
        size -= held;
        if (int64_t(size) > end_ - at_) return false;
        at_ += int64_t(size);
        return true;
    }
    int64_t consumed() const override { return at_ - from_ - int64_t(size_ - used_); }
    int64_t bytes() const override { return end_ - from_; }

  private:
    bool read(void* out, size_t size) {
        auto* p = static_cast<uint8_t*>(out);
        while (size > 0) {
            if (used_ == size_ && !refill()) return false;
            const size_t n = std::min(size, size_ - used_);
            std::memcpy(p, buffer_.data() + used_, n);
            used_ += n;
            p += n;
            size -= n;
        }
        return true;
    }
    bool refill() {
        if (at_ >= end_) return false;
        if (buffer_.size() < capacity_) buffer_.resize(capacity_);
        const size_t want = size_t(std::min<int64_t>(int64_t(capacity_), end_ - at_));
        const int64_t got = readFully(fd_, reinterpret_cast<char*>(buffer_.data()), want, at_);
        if (got != int64_t(want)) return false;
        at_ += got;
        size_ = want;
        used_ = 0;
        return true;
    }
    int fd_;
    int64_t from_, at_, end_;
    size_t capacity_;
    std::vector<uint8_t> buffer_;
    size_t size_ = 0, used_ = 0;
};

// A part's last chunk, never written out: its lists where they are held.
class MemoryChunk final : public ChunkSource {
  public:
    explicit MemoryChunk(std::vector<ListPiece> lists) : lists_(std::move(lists)) {
        for (const ListPiece& piece : lists_)
            bytes_ += int64_t(sizeof(SegmentHead)) + piece.first.bytes;
    }
    bool atEnd() const override { return next_ == lists_.size(); }
    bool head(SegmentHead& out) override {
        out = lists_[next_].first;
        consumed_ += int64_t(sizeof out);
        return true;
    }
    const uint8_t* list(size_t size, std::vector<uint8_t>&) override {
        consumed_ += int64_t(size);
        return lists_[next_++].second;
    }
    bool skip(size_t size) override {
        consumed_ += int64_t(size);
        ++next_;
        return true;
    }
    int64_t consumed() const override { return consumed_; }
    int64_t bytes() const override { return bytes_; }

  private:
    const std::vector<ListPiece> lists_; // in code order
    size_t next_ = 0;
    int64_t consumed_ = 0, bytes_ = 0;
};

} // namespace ngram::building
