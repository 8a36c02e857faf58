// Memory for the n-gram build's growing lists, and each gram's number in a part's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/mman.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wordlist/ngram/ngram_format.h"

namespace ngram::building {

constexpr int64_t lineBytes = 64;

// Copies a line to `to` (aligned to a line) without reading the line there into the cache.
inline void streamLine(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to) + i,
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from) + i));
#else
    std::memcpy(to, from, lineBytes);
#endif
}
// Lines streamed before this are seen by every thread after it.
inline void streamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Memory for the grams' lists: one range of the part's budget, reserved at once and in pages
// of 2 MiB where the system has them (thousands of lists grow at once all over it: small pages
// would cost a page walk a token), handed out in blocks of whole lines that grow by half or a third
// (64, 128, 192, 256, 384, ... bytes: less left unused than doubling would, and fewer fresh pages).
// A block given back is kept for the next one of its size; `clear` gives them all back, the pages
// stay.
class ListArena {
  public:
    explicit ListArena(size_t bytes) : reserved_(std::min<size_t>(bytes, UINT32_MAX)) {
        void* base = ::mmap(nullptr, reserved_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        ::madvise(base, reserved_, MADV_HUGEPAGE);
        base_ = static_cast<uint8_t*>(base);
    }
    ~ListArena() { ::munmap(base_, reserved_); }
    ListArena(const ListArena&) = delete;
    ListArena& operator=(const ListArena&) = delete;

    static constexpr size_t blockBytes(int sizeClass) {
        if (sizeClass <= 1) return size_t(64);
        return (sizeClass % 2 == 0 ? size_t(128) : size_t(192)) << ((sizeClass - 2) / 2);
    }
    uint8_t* at(uint32_t offset) const { return base_ + offset; }
    // A block of the class (1 and up): its offset, or false when the range is full.
    bool take(int sizeClass, uint32_t& offset) {
        if (sizeClass >= int(std::size(free_))) return false;
        std::vector<uint32_t>& free = free_[size_t(sizeClass)];
        if (!free.empty()) {
            offset = free.back();
            free.pop_back();
            return true;
        }
        if (blockBytes(sizeClass) > reserved_ - used_) return false;
        offset = uint32_t(used_);
        used_ += blockBytes(sizeClass);
        return true;
    }
    void giveBack(int sizeClass, uint32_t offset) { free_[size_t(sizeClass)].push_back(offset); }
    void clear() {
        used_ = 0;
        for (auto& free : free_)
            free.clear();
    }

  private:
    uint8_t* base_ = nullptr;
    size_t reserved_, used_ = 0;
    std::vector<uint32_t> free_[56];
};

// Each gram's number in a part's table: byte pairs straight, byte triples by their first two
// bytes and then the third (a block of 256 for each pair that starts a triple); a key's endings
// the same way in tables of their own.
class GramNumbers {
  public:
    GramNumbers()
        : pairs_(size_t(1) << 16), tripleBlocks_(size_t(1) << 16), endingPairs_(size_t(1) << 16),
          endingTripleBlocks_(size_t(1) << 16) {}
    // The number of the gram of this code, a new one (from `add`) when first met.
    template <typename Add> uint32_t pair(uint8_t a, uint8_t b, Add&& add) {
        uint32_t& n = pairs_[size_t(a) << 8 | b];
        if (n == 0) n = add(bigramCode(a, b)) + 1;
        return n - 1;
    }
    // Asks for the memory `triple` will look at for these bytes, ahead of time.
    void prefetchTriple(uint8_t a, uint8_t b, uint8_t c) const {
        if (const uint32_t block = tripleBlocks_[size_t(a) << 8 | b])
            __builtin_prefetch(&triples_[size_t(block - 1) * 256 + c]);
    }
    template <typename Add> uint32_t triple(uint8_t a, uint8_t b, uint8_t c, Add&& add) {
        uint32_t& block = tripleBlocks_[size_t(a) << 8 | b];
        if (block == 0) {
            triples_.resize(triples_.size() + 256);
            block = uint32_t(triples_.size() / 256);
        }
        uint32_t& n = triples_[size_t(block - 1) * 256 + c];
        if (n == 0) n = add(trigramCode(a, b, c)) + 1;
        return n - 1;
    }

    // The numbers of the endings of a key of `length` bytes (its last 1, 2 and 3 bytes, as far
    // as it has them), into `out`; how many.
    template <typename Add> int endings(const uint8_t* key, int length, uint32_t* out, Add&& add) {
        const int count = std::min(length, 3);
        for (int k = 1; k <= count; ++k) {
            const uint8_t* at = key + length - k;
            uint32_t* n;
            if (k == 1) {
                n = &endingSingles_[at[0]];
            } else if (k == 2) {
                n = &endingPairs_[size_t(at[0]) << 8 | at[1]];
            } else {
                uint32_t& block = endingTripleBlocks_[size_t(at[0]) << 8 | at[1]];
                if (block == 0) {
                    endingTriples_.resize(endingTriples_.size() + 256);
                    block = uint32_t(endingTriples_.size() / 256);
                }
                n = &endingTriples_[size_t(block - 1) * 256 + at[2]];
            }
            if (*n == 0) *n = add(endingCode(at, k)) + 1;
            out[k - 1] = *n - 1;
        }
        return count;
    }

  private:
    std::vector<uint32_t> pairs_, tripleBlocks_, triples_; // numbers + 1, 0: none yet
    uint32_t endingSingles_[256] = {};
    std::vector<uint32_t> endingPairs_, endingTripleBlocks_, endingTriples_;
};

} // namespace ngram::building
