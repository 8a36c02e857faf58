// Posting lists of the n-gram index: increasing entry ordinals (0-based) as tokens of
// variable-length integers (7 bits a byte, low bits first). A token is
//   (gap << 1 | more),  then when `more` is set: extra
// and stands for the value previous + gap followed by `extra` consecutive values. The list
// starts from previous = -1. Sorted keys put the words of one stem side by side, so many grams
// come in runs of consecutive entries, and a run costs one token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ngram {

// Longest encoded integer: 64 bits at 7 a byte.
inline constexpr size_t maxVarintBytes = 10;
inline constexpr size_t maxTokenBytes = 2 * maxVarintBytes;

inline void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Reads one integer at p (at most `end`); nullptr when the bytes end inside it or it is longer
// than 64 bits.
inline const uint8_t* getVarint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80) return p;
    }
    return nullptr;
}

class PostingEncoder {
  public:
    explicit PostingEncoder(std::vector<uint8_t>& out) : out_(out) {}
    // Values must increase.
    void add(int64_t v) {
        if (pending_ && v == base_ + extra_ + 1) {
            ++extra_;
            return;
        }
        flush();
        pending_ = true;
        base_ = v;
        extra_ = 0;
    }
    // Writes what is held back; the encoder may then go on.
    void flush() {
        if (!pending_) return;
        const uint64_t gap = uint64_t(base_ - previous_);
        putVarint(out_, gap << 1 | (extra_ > 0 ? 1 : 0));
        if (extra_ > 0) putVarint(out_, uint64_t(extra_));
        previous_ = base_ + extra_;
        pending_ = false;
    }
    int64_t last() const { return pending_ ? base_ + extra_ : previous_; }

  private:
    std::vector<uint8_t>& out_;
    int64_t previous_ = -1;
    int64_t base_ = 0, extra_ = 0;
    bool pending_ = false;
};

// One token decoded from p: the first value and how many consecutive ones follow it. nullptr
// when the bytes end inside the token or it does not fit in 62 bits.
struct PostingToken {
    int64_t first;
    int64_t extra;
};
inline const uint8_t* getToken(const uint8_t* p, const uint8_t* end, int64_t previous,
                               PostingToken& token) {
    uint64_t head, extra = 0;
    p = getVarint(p, end, head);
    if (!p) return nullptr;
    if ((head & 1) && !(p = getVarint(p, end, extra))) return nullptr;
    const uint64_t gap = head >> 1;
    constexpr uint64_t limit = uint64_t(1) << 62;
    if (gap == 0 || gap >= limit || extra >= limit || uint64_t(previous + 1) + gap + extra >= limit)
        return nullptr;
    token.first = previous + int64_t(gap);
    token.extra = int64_t(extra);
    return p;
}

// Straight into memory with room for maxTokenBytes: an integer, and the token of the values
// first to first + extra after `previous`. Each returns where it ends.
inline uint8_t* putVarint(uint8_t* out, uint64_t v) {
    while (v >= 0x80) {
        *out++ = uint8_t(v) | 0x80;
        v >>= 7;
    }
    *out++ = uint8_t(v);
    return out;
}
inline uint8_t* putToken(uint8_t* out, int64_t previous, int64_t first, int64_t extra) {
    out = putVarint(out, uint64_t(first - previous) << 1 | (extra > 0 ? 1 : 0));
    return extra > 0 ? putVarint(out, uint64_t(extra)) : out;
}

// Encodes a token with a new predecessor: used to append a list that was encoded from -1 to
// one whose last value is `previous`.
inline void putToken(std::vector<uint8_t>& out, int64_t previous, const PostingToken& token) {
    const uint64_t gap = uint64_t(token.first - previous);
    putVarint(out, gap << 1 | (token.extra > 0 ? 1 : 0));
    if (token.extra > 0) putVarint(out, uint64_t(token.extra));
}

} // namespace ngram
