#include "wordlist/ngram_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileio/posix_file.h"
#include "text/utf8.h"
#include "wordlist/block_reader.h"
#include "wordlist/index_builder.h"
#include "wordlist/index_freshness.h"
#include "wordlist/ngram_codec.h"
#include "wordlist/ngram_format.h"
#include "wordlist/record_key.h"
#include "wordlist/records.h"

namespace {

using namespace ngram;

constexpr int64_t recordsPerRead = 22310; // about a megabyte a read: few hand-overs
constexpr int64_t progressStep = int64_t(1) << 20;
// Encoded lists held in memory by all parts together: past it a part writes its lists out as
// a chunk. A list of 100 million words stays under it (one chunk a part, no scratch file).
constexpr int64_t memoryBudget = int64_t(448) << 20;
// Grams whose tables a part holds at once (about 160 bytes each): an English list has some
// twenty thousand; only a list of many distinct byte triples comes near it.
constexpr int64_t defaultPartGrams = int64_t(1) << 19;
// A list this long is read in two parts at once when there are two cores.
constexpr int64_t twoPartEntries = int64_t(1) << 21;
// Grams of a file whose chunks are all in memory, at the most, for its lists to be laid out
// and written two halves at once (else they are merged one after the other).
constexpr int64_t maxPlannedGrams = int64_t(1) << 20;

// A chunk's list of one gram in the scratch file, before its encoded bytes.
struct SegmentHead {
    uint32_t code;
    uint32_t bytes;
    uint64_t count;
    int64_t start; // the entry ordinal its first token follows: -1, or the last of a chunk before
    int64_t last;  // its last entry ordinal
};
static_assert(sizeof(SegmentHead) == 32);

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

// A gram while its part of the index is read: its latest tokens and where the rest of the
// tokens held lie. (Where its open run starts is kept apart: that is what most keys look at.)
struct alignas(64) Gram {
    uint32_t code = 0;     // the gram
    uint32_t at = 0;       // of its list in the part's ListArena
    uint32_t size = 0;     // bytes of its list there: whole lines, until the part is read
    uint8_t sizeClass = 0; // of the list's block; 0: none
    uint8_t staged = 0;    // bytes in `stage`: fewer than a line between tokens
    bool common = false;   // in more keys than the limit: no list, its tokens are not kept
    int64_t previous = -1; // last entry of its tokens so far (of any chunk), -1 when none
    uint64_t count = 0;    // entries of its ended runs, over the whole part
    // The latest tokens, gathered beside the gram's state (in lines it is in anyway) and
    // written to the list a whole line at a time, past the cache: a list's line is never read
    // in before it is written, and thousands of lists grow at once.
    uint8_t stage[96] = {};
};
static_assert(sizeof(Gram) == 128 && sizeof(Gram::stage) >= 63 + maxTokenBytes);
// Where a gram's tokens held began: its `previous` and `count` then.
struct HeldFrom {
    int64_t previous = -1;
    uint64_t count = 0;
};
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
constexpr int64_t maxRunExtra = int64_t(UINT32_MAX); // entries a key run takes at the most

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
// bytes and then the third (a block of 256 for each pair that starts a triple).
class GramNumbers {
  public:
    GramNumbers() : pairs_(size_t(1) << 16), tripleBlocks_(size_t(1) << 16) {}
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

  private:
    std::vector<uint32_t> pairs_, tripleBlocks_, triples_; // numbers + 1, 0: none yet
};

int keyCharacters(const uint8_t* key, int length, bool ascii) {
    if (ascii) return length;
    const std::string_view text(reinterpret_cast<const char*>(key), size_t(length));
    return int(utf8Cells(text));
}

// Consecutive entries of one key: their grams are found once for all of them.
struct KeyRun {
    uint64_t field[4] = {}; // the last entry's word field as it is, then a zero byte
    uint8_t key[32] = {};   // folded, spaces after it
    int length = 0;         // bytes of the key
    int characters = 0;
    // Numbers in the part's table of the pair and then of the triple that start at each byte:
    // the grams in the first bytes of a key come first.
    uint32_t grams[2 * maxKeyCharacters - 3] = {};
    int64_t first = 0, last = -1;
};

// Grams (pairs and triples) in the first `bytes` bytes of a key, as KeyRun::grams holds them.
constexpr int gramsIn(int bytes) {
    return std::max(0, 2 * bytes - 3);
}

// Bytes at the start of two keys that are the same (padding not counted).
int sharedBytes(const KeyRun& a, const KeyRun& b) {
    uint64_t x[4], y[4];
    std::memcpy(x, a.key, sizeof x);
    std::memcpy(y, b.key, sizeof y);
    int same = 32;
    for (int i = 0; i < 4; ++i)
        if (const uint64_t d = x[i] ^ y[i]; d != 0) {
            same = i * 8 + (std::endian::native == std::endian::little ? std::countr_zero(d)
                                                                       : std::countl_zero(d)) /
                               8;
            break;
        }
    return std::min({same, a.length, b.length});
}

// The word field is the first 31 of 32 bytes taken as four words: the last byte cleared.
constexpr uint64_t fieldEnd =
    std::endian::native == std::endian::little ? ~(uint64_t(0xFF) << 56) : ~uint64_t(0xFF);
static_assert(wordLength == 31 && wordStart + 32 <= size_t(recordLength));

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

// A part's last chunk, never written out: its grams' lists where they are held.
class MemoryChunk final : public ChunkSource {
  public:
    MemoryChunk(const std::vector<Gram>& grams, const std::vector<HeldFrom>& from,
                const ListArena& arena, std::vector<uint32_t> order)
        : grams_(grams), from_(from), arena_(arena), order_(std::move(order)) {
        for (uint32_t n : order_)
            bytes_ += int64_t(sizeof(SegmentHead)) + grams_[n].size;
    }
    bool atEnd() const override { return next_ == order_.size(); }
    bool head(SegmentHead& out) override {
        const Gram& g = grams_[order_[next_]];
        const HeldFrom& from = from_[order_[next_]];
        out = {g.code, g.size, g.count - from.count, from.previous, g.previous};
        consumed_ += int64_t(sizeof out);
        return true;
    }
    const uint8_t* list(size_t size, std::vector<uint8_t>&) override {
        consumed_ += int64_t(size);
        return arena_.at(grams_[order_[next_++]].at);
    }
    bool skip(size_t size) override {
        consumed_ += int64_t(size);
        ++next_;
        return true;
    }
    int64_t consumed() const override { return consumed_; }
    int64_t bytes() const override { return bytes_; }

  private:
    const std::vector<Gram>& grams_;
    const std::vector<HeldFrom>& from_;
    const ListArena& arena_;
    const std::vector<uint32_t> order_; // numbers of the grams with tokens, in code order
    size_t next_ = 0;
    int64_t consumed_ = 0, bytes_ = 0;
};

// What the parts of a build share.
struct Shared {
    int indexFd, outFd, scratchFd;
    int64_t entries;
    uint64_t commonLimit;
    const std::atomic<bool>* cancel;
    std::atomic<bool> stop{false}; // a part failed: the others end too
    std::atomic<int64_t> read{0};  // entries gone through by all parts
    std::mutex scratchMutex;
    int64_t scratchEnd = 0; // under scratchMutex
    // Room for `bytes` at the end of the scratch file: where it starts.
    int64_t reserveScratch(int64_t bytes) {
        std::lock_guard<std::mutex> lock(scratchMutex);
        return std::exchange(scratchEnd, scratchEnd + bytes);
    }
};

// One part of the index, entries [from, to), read in order: each gram's runs of consecutive
// entries, as they end, are encoded into the gram's own list. When the lists pass the part's
// budget they are written to the scratch file as one chunk, in code order; the last chunk stays
// in memory for the merge. A key's length in characters is a gram of its own, whose runs end
// where the length changes.
class Part {
  public:
    Part(Shared& shared, int64_t from, int64_t to, int64_t budget, int64_t chunkTokens,
         int64_t gramLimit)
        : shared_(shared), from_(from), to_(to), chunkTokens_(chunkTokens), gramLimit_(gramLimit),
          arena_(size_t(budget)) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Empty on success, else why not. `report` (or null) is called after each block read.
    template <typename Report> std::string gather(Report&& report) {
        const int64_t perRead = std::min(recordsPerRead, std::max<int64_t>(1, to_ - from_));
        KeyRun runs[2];
        KeyRun* run = &runs[0]; // the key run going on; the other is the next one's room
        BlockReader reader(shared_.indexFd, recordLength, to_, perRead, from_);
        for (BlockReader::Block block;;) {
            if (stopAsked()) return "cancelled";
            if (!reader.next(block)) break;
            const int64_t at = block.first, count = block.count;
            const char* records = block.data;
            for (int64_t i = 0; i < count; ++i) {
                const char* record = records + i * recordLength;
                const int64_t entry = at + i;
                const bool goesOn = run->last >= run->first && entry - run->first < maxRunExtra;
                // The same word field as the entry before is the same key: most often the
                // same word of another corpus, not folded again. (Compared in registers: a
                // copy through memory would cost more than the comparison.)
                uint64_t field[4];
                std::memcpy(field, record + wordStart, sizeof field);
                field[3] &= fieldEnd; // the CR after the word field
                const uint64_t differs = (field[0] ^ run->field[0]) | (field[1] ^ run->field[1]) |
                                         (field[2] ^ run->field[2]) | (field[3] ^ run->field[3]);
                if (goesOn && differs == 0) {
                    run->last = entry;
                } else {
                    std::memcpy(run->field, field, sizeof field);
                    KeyRun* const next = run == &runs[0] ? &runs[1] : &runs[0];
                    const RecordKey k = foldRecordKey(record, next->key);
                    next->key[31] = 0; // the word field's 31 bytes are compared, not the byte after
                    if (goesOn && std::memcmp(next->key, run->key, sizeof next->key) == 0) {
                        run->last = entry;
                    } else {
                        std::memcpy(next->field, field, sizeof field);
                        next->length = k.length;
                        next->characters = keyCharacters(next->key, k.length, k.ascii);
                        next->first = next->last = entry;
                        if (std::string why = post(*run, *next); !why.empty()) return why;
                        run = next;
                    }
                }
            }
            shared_.read.fetch_add(count, std::memory_order_relaxed);
            report();
        }
        if (const int error = reader.error())
            return std::string("reading the line index failed: ") + std::strerror(error);
        countLength(*run);
        // The runs still open end with the part.
        for (uint32_t n = 0; n < grams_.size(); ++n)
            if (openFirst_[n] >= 0) endRun(n, run->last);
        // The last chunk is read where it lies: every list whole in the arena.
        for (Gram& g : grams_)
            if (g.staged > 0) unstage(g);
        streamFence();
        if (!spillError_.empty()) return spillError_;
        return {};
    }

    // After gather: the grams' codes, entries of each key length, the chunks in the scratch
    // file (from, to) and the last chunk.
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> out = pastCodes_;
        out.reserve(out.size() + grams_.size());
        for (const Gram& g : grams_)
            out.push_back(g.code);
        return out;
    }
    const uint64_t* lengthCounts() const { return lengthCounts_; }
    const std::vector<std::pair<int64_t, int64_t>>& chunks() const { return chunks_; }
    // The last chunk's lists in code order: each head and where its bytes lie.
    std::vector<std::pair<SegmentHead, const uint8_t*>> lastLists() const {
        std::vector<std::pair<SegmentHead, const uint8_t*>> out;
        for (uint32_t n : heldInCodeOrder()) {
            const Gram& g = grams_[n];
            const HeldFrom& from = heldFrom_[n];
            out.push_back({{g.code, g.size, g.count - from.count, from.previous, g.previous},
                           arena_.at(g.at)});
        }
        return out;
    }
    std::unique_ptr<ChunkSource> lastChunk() const {
        return std::make_unique<MemoryChunk>(grams_, heldFrom_, arena_, heldInCodeOrder());
    }

  private:
    bool stopAsked() const {
        return shared_.stop.load(std::memory_order_relaxed) ||
               (shared_.cancel && shared_.cancel->load(std::memory_order_relaxed));
    }

    // A gram met for the first time: its number.
    uint32_t newGram(uint32_t code) {
        grams_.push_back(Gram{});
        grams_.back().code = code;
        openFirst_.push_back(-1);
        heldFrom_.push_back({});
        marks_.push_back(0);
        return uint32_t(grams_.size() - 1);
    }
    uint32_t lengthGram(int characters) {
        uint32_t& n = lengthGrams_[size_t(characters)];
        if (n == 0) n = newGram(lengthCode(characters)) + 1;
        return n - 1;
    }

    // The numbers of the grams of `next`: those in its first `same` bytes are `run`'s.
    void numberGrams(const KeyRun& run, KeyRun& next, int same) {
        auto add = [this](uint32_t code) { return newGram(code); };
        const uint8_t* key = next.key;
        const int shared = gramsIn(same), all = gramsIn(next.length);
        // The lookups past the shared bytes miss the cache more often than not: asked for
        // all at once, they are waited for once.
        for (int j = shared | 1; j < all; j += 2)
            numbers_.prefetchTriple(key[j / 2], key[j / 2 + 1], key[j / 2 + 2]);
        std::copy_n(run.grams, shared, next.grams);
        for (int j = shared; j < all; ++j) {
            const int i = j / 2;
            next.grams[j] = j % 2 == 0 ? numbers_.pair(key[i], key[i + 1], add)
                                       : numbers_.triple(key[i], key[i + 1], key[i + 2], add);
        }
    }

    // The key's length in characters counts for each of its entries.
    void countLength(const KeyRun& run) {
        if (run.last >= run.first)
            lengthCounts_[run.characters] += uint64_t(run.last - run.first + 1);
    }

    // The key run `run` ends and `next` follows it. Runs of consecutive entries are kept
    // open for the grams of the key run going on: a gram of `run` that `next` lacks ends its
    // run (its token joins the gram's list), and one of `next` that `run` lacks starts one.
    // Grams in the bytes both keys start with go on untouched. Writes a chunk once the lists
    // are full.
    std::string post(const KeyRun& run, KeyRun& next) {
        countLength(run);
        // Nothing open before `next`: the part's first key, or the tables started again.
        bool fresh = run.last < run.first;
        if (!fresh && int64_t(grams_.size()) >= gramLimit_) {
            if (std::string why = restart(run.last); !why.empty()) return why;
            fresh = true;
        }
        // The length's run goes on while the keys are as long.
        if (fresh || run.characters != next.characters) {
            if (!fresh) {
                const uint32_t n = lengthGram(run.characters);
                if (openFirst_[n] >= 0) endRun(n, run.last);
            }
            if (int64_t& first = openFirst_[lengthGram(next.characters)]; first < 0)
                first = next.first;
        }
        const int same = fresh ? 0 : sharedBytes(run, next);
        numberGrams(run, next, same);
        const int shared = gramsIn(same), all = gramsIn(next.length),
                  before = fresh ? 0 : gramsIn(run.length);
        // Past the shared bytes: run's grams that next lacks end (when run has grams there: a
        // key that only runs on from the one before has none), next's that were not open start.
        if (before > shared) {
            // The grams that may end, asked for at once (each most often a cache miss).
            for (int j = shared; j < before; ++j) {
                __builtin_prefetch(&grams_[run.grams[j]]);
                __builtin_prefetch(reinterpret_cast<const char*>(&grams_[run.grams[j]]) +
                                   lineBytes);
            }
            if (++mark_ == 0) { // the marks start again
                std::fill(marks_.begin(), marks_.end(), 0);
                mark_ = 1;
            }
            for (int j = 0; j < all; ++j)
                marks_[next.grams[j]] = mark_;
            for (int j = shared; j < before; ++j) {
                const uint32_t n = run.grams[j];
                if (marks_[n] != mark_ && openFirst_[n] >= 0) endRun(n, run.last);
            }
        }
        for (int j = shared; j < all; ++j)
            if (int64_t& first = openFirst_[next.grams[j]]; first < 0) first = next.first;
        if (!spillError_.empty()) return spillError_;
        if (tokens_ >= chunkTokens_) return writeChunk();
        return {};
    }

    // More grams than the tables may hold (a list of far more distinct byte triples than words
    // have): every open run ends at `last`, the lists go out as a chunk, and the tables start
    // again. A run that goes on past `last` gives two tokens, which decode to the same entries.
    std::string restart(int64_t last) {
        for (uint32_t n = 0; n < grams_.size(); ++n)
            if (openFirst_[n] >= 0) endRun(n, last);
        if (!spillError_.empty()) return spillError_;
        if (std::string why = writeChunk(); !why.empty()) return why;
        for (const Gram& g : grams_)
            pastCodes_.push_back(g.code);
        grams_.clear();
        heldFrom_.clear();
        openFirst_.clear();
        marks_.clear();
        mark_ = 0;
        numbers_ = GramNumbers();
        std::fill(std::begin(lengthGrams_), std::end(lengthGrams_), 0);
        return {};
    }

    // The open run of gram n ends at `last`: its token goes to the gram's list, unless the
    // gram is common by now.
    void endRun(uint32_t n, int64_t last) {
        Gram& g = grams_[n];
        const int64_t first = std::exchange(openFirst_[n], -1);
        const uint64_t entries = uint64_t(last - first) + 1;
        ++tokens_;
        if (!g.common && g.count + entries > shared_.commonLimit && !isLengthCode(g.code)) {
            g.common = true; // it will have no list: its tokens go
            release(g);
        }
        if (!g.common) {
            uint8_t* const at = g.stage + g.staged;
            g.staged = uint8_t(g.staged + (putToken(at, g.previous, first, last - first) - at));
        }
        g.count += entries;
        g.previous = last;
        // After the counts: that may write the lists out as a chunk, this token with them.
        if (g.staged >= lineBytes) streamStage(g);
    }

    // Room in g's list for `more` bytes: its block, or one large enough for them (the list
    // moved there). False when the arena is full: then the lists held, g's among them, have
    // been written out as a chunk instead.
    bool makeRoom(Gram& g, size_t more) {
        if (g.sizeClass > 0 && ListArena::blockBytes(g.sizeClass) >= g.size + more) return true;
        int sizeClass = std::max(1, g.sizeClass + 1);
        while (ListArena::blockBytes(sizeClass) < g.size + more)
            ++sizeClass;
        uint32_t at;
        if (!arena_.take(sizeClass, at)) {
            if (std::string why = writeChunk(); !why.empty() && spillError_.empty())
                spillError_ = why;
            return false;
        }
        if (g.sizeClass > 0) {
            std::memcpy(arena_.at(at), arena_.at(g.at), g.size);
            arena_.giveBack(g.sizeClass, g.at);
        }
        g.at = at;
        g.sizeClass = uint8_t(sizeClass);
        return true;
    }
    // The stage's first line goes to the list.
    void streamStage(Gram& g) {
        if (!makeRoom(g, lineBytes)) return;
        streamLine(arena_.at(g.at) + g.size, g.stage);
        g.size += uint32_t(lineBytes);
        g.staged = uint8_t(g.staged - lineBytes);
        std::memmove(g.stage, g.stage + lineBytes, g.staged);
    }
    // All of the stage goes to the list (no line is streamed after this).
    void unstage(Gram& g) {
        if (!makeRoom(g, g.staged)) return;
        std::memcpy(arena_.at(g.at) + g.size, g.stage, g.staged);
        g.size += g.staged;
        g.staged = 0;
    }
    void release(Gram& g) {
        if (g.sizeClass > 0) arena_.giveBack(g.sizeClass, g.at);
        g.sizeClass = 0;
        g.size = 0;
        g.staged = 0;
    }

    // Numbers of the grams with tokens held, in code order.
    std::vector<uint32_t> heldInCodeOrder() const {
        std::vector<uint32_t> order;
        for (uint32_t n = 0; n < grams_.size(); ++n)
            if (grams_[n].count > heldFrom_[n].count) order.push_back(n);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return grams_[a].code < grams_[b].code; });
        return order;
    }

    // Writes the lists held to the scratch file as a chunk and lets their memory go.
    std::string writeChunk() {
        const std::vector<uint32_t> order = heldInCodeOrder();
        int64_t bytes = 0;
        for (uint32_t n : order)
            bytes += int64_t(sizeof(SegmentHead)) + grams_[n].size + grams_[n].staged;
        const int64_t at = shared_.reserveScratch(bytes);
        BufferedWriter scratch(shared_.scratchFd, at);
        for (uint32_t n : order) {
            Gram& g = grams_[n];
            HeldFrom& from = heldFrom_[n];
            const SegmentHead head{g.code, uint32_t(g.size + g.staged), g.count - from.count,
                                   from.previous, g.previous};
            scratch.write(&head, sizeof head);
            scratch.write(arena_.at(g.at), g.size);
            scratch.write(g.stage, g.staged);
            g.sizeClass = 0;
            g.size = 0;
            g.staged = 0;
            from = {g.previous, g.count};
        }
        arena_.clear();
        tokens_ = 0;
        if (!scratch.flush()) return "writing the scratch file failed: " + systemError();
        chunks_.push_back({at, at + bytes});
        return {};
    }

    Shared& shared_;
    const int64_t from_, to_, chunkTokens_, gramLimit_;
    ListArena arena_;
    std::string spillError_; // of a chunk written out while a list grew
    GramNumbers numbers_;
    std::vector<Gram> grams_;
    std::vector<uint32_t> pastCodes_; // of the grams of the tables before they started again
    std::vector<HeldFrom> heldFrom_;
    std::vector<int64_t> openFirst_; // by gram: where its open run starts, -1 when none is
    uint32_t lengthGrams_[maxKeyCharacters + 1] = {}; // numbers + 1 of the lengths' grams
    std::vector<uint32_t> marks_; // by gram: the mark of the last key run that held it
    uint32_t mark_ = 0;
    int64_t tokens_ = 0; // tokens ended since the last chunk
    uint64_t lengthCounts_[maxKeyCharacters + 1] = {};
    std::vector<std::pair<int64_t, int64_t>> chunks_;
};

class Builder {
  public:
    Builder(int indexFd, int outFd, int scratchFd, int64_t entries,
            const NgramBuildOptions& options, const NgramBuildProgress& progress,
            const std::atomic<bool>* cancel)
        : outFd_(outFd), entries_(entries), options_(options), progress_(progress),
          cancel_(cancel) {
        header_ = NgramHeader{};
        std::memcpy(header_.magic, magic, sizeof magic);
        header_.version = version;
        header_.headerBytes = uint32_t(sizeof(NgramHeader));
        header_.entryCount = uint64_t(entries);
        header_.commonLimit = uint64_t(
            options.commonLimit > 0 ? options.commonLimit : std::max<int64_t>(4096, entries / 8));
        shared_.indexFd = indexFd;
        shared_.outFd = outFd;
        shared_.scratchFd = scratchFd;
        shared_.entries = entries;
        shared_.commonLimit = header_.commonLimit;
        shared_.cancel = cancel;
    }

    // Everything but the header's place; then the header. Empty on success, else why not.
    std::string build(uint64_t listBytes) {
        header_.listBytes = listBytes;
        if (std::string why = gather(); !why.empty()) return why;
        if (std::string why = merge(); !why.empty()) return why;
        header_.headerHash = hashBytes(&header_, offsetof(NgramHeader, headerHash));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(&header_), sizeof header_, 0))
            return "writing failed: " + systemError();
        return {};
    }

    bool cancelled() const { return cancelled_; }
    int64_t grams() const { return int64_t(header_.gramCount); }
    int64_t fileBytes() const { return int64_t(header_.fileBytes); }

  private:
    void report(int64_t done) {
        if (progress_ && done >= nextReport_) {
            progress_(done * recordLength, 2 * entries_ * recordLength);
            nextReport_ = done + progressStep;
        }
    }

    // Reads the index in parts at once, each over its own range; then the totals of them all.
    std::string gather() {
        int parts = options_.parts;
        if (parts <= 0)
            parts = entries_ >= twoPartEntries && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
        parts = int(std::clamp<int64_t>(parts, 1, std::clamp<int64_t>(entries_, 1, 16)));
        const int64_t listMemory =
            options_.listMemory > 0 ? std::max<int64_t>(options_.listMemory, 4096) : memoryBudget;
        for (int p = 0; p < parts; ++p)
            parts_.push_back(std::make_unique<Part>(
                shared_, entries_ * p / parts, entries_ * (p + 1) / parts,
                std::max<int64_t>(4096, listMemory / parts), options_.chunkGrams,
                options_.partGrams > 0 ? std::max<int64_t>(options_.partGrams, 64)
                                       : defaultPartGrams));
        std::vector<std::string> errors(static_cast<size_t>(parts));
        auto gatherPart = [&](int p, auto&& report) {
            try {
                errors[size_t(p)] = parts_[size_t(p)]->gather(report);
            } catch (const std::bad_alloc&) {
                errors[size_t(p)] = "out of memory";
            } catch (...) {
                errors[size_t(p)] = "reading the line index failed";
            }
            if (!errors[size_t(p)].empty()) shared_.stop = true;
        };
        std::vector<int> unthreaded;
        {
            // The threads of parts 1 and on: each owns its Part and its entry of `errors`, and
            // shares only what Shared holds (the files at offsets no other part writes, the
            // scratch file's end under its mutex, atomics). Joined before this block ends.
            std::vector<std::jthread> threads;
            for (int p = 1; p < parts; ++p) {
                try {
                    threads.emplace_back([&, p] { gatherPart(p, [] {}); });
                } catch (const std::system_error&) {
                    unthreaded.push_back(p); // no thread to be had: read here after part 0
                }
            }
            gatherPart(0, [this] { report(shared_.read.load(std::memory_order_relaxed)); });
        }
        for (int p : unthreaded)
            gatherPart(p, [this] { report(shared_.read.load(std::memory_order_relaxed)); });
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return "cancelled";
        }
        for (const std::string& why : errors)
            if (!why.empty() && why != "cancelled") return why;
        for (const std::string& why : errors)
            if (!why.empty()) return why;

        std::vector<uint32_t> codes;
        for (const auto& part : parts_) {
            const std::vector<uint32_t> own = part->codes();
            codes.insert(codes.end(), own.begin(), own.end());
            for (int c = 0; c <= maxKeyCharacters; ++c)
                header_.lengthCounts[c] += part->lengthCounts()[c];
        }
        std::sort(codes.begin(), codes.end());
        gramCount_ = int64_t(std::unique(codes.begin(), codes.end()) - codes.begin());
        return {};
    }

    // Every gram's chunk lists, appended in chunk order (each part's chunks in the scratch
    // file, then its last one, part by part); the directory and fences beside.
    std::string merge() {
        const int64_t gramCount = gramCount_;
        const int64_t pages = (gramCount + directoryPage - 1) / directoryPage;
        header_.gramCount = uint64_t(gramCount);
        header_.directoryOffset = header_.headerBytes;
        header_.fenceOffset =
            header_.directoryOffset + uint64_t(gramCount) * sizeof(NgramDirectoryEntry);
        header_.postingsOffset = header_.fenceOffset + uint64_t(pages) * sizeof(NgramFence);

        size_t scratchChunks = 0;
        for (const auto& part : parts_)
            scratchChunks += part->chunks().size();
        if (scratchChunks == 0 && gramCount <= maxPlannedGrams) return mergeInMemory();
        const size_t bufferBytes = std::clamp<size_t>(
            (size_t(256) << 20) / std::max<size_t>(1, scratchChunks), 64 << 10, 4 << 20);
        std::vector<std::unique_ptr<ChunkSource>> sources;
        for (const auto& part : parts_) {
            for (const auto& [from, to] : part->chunks())
                sources.push_back(
                    std::make_unique<ChunkStream>(shared_.scratchFd, from, to, bufferBytes));
            sources.push_back(part->lastChunk());
        }
        const size_t chunks = sources.size();
        // Bytes of all chunks: the merge's progress.
        int64_t chunkBytes = 1;
        for (const auto& source : sources)
            chunkBytes += source->bytes();

        // The next head of each source, by code and then chunk.
        std::vector<SegmentHead> heads(chunks);
        using Item = std::pair<uint32_t, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
        auto advance = [&](size_t c) {
            if (sources[c]->atEnd()) return true;
            if (!sources[c]->head(heads[c])) return false;
            queue.push({heads[c].code, c});
            return true;
        };
        for (size_t c = 0; c < chunks; ++c)
            if (!advance(c)) return "reading the scratch file failed: " + systemError();

        BufferedWriter postings(outFd_, int64_t(header_.postingsOffset));
        BufferedWriter directory(outFd_, int64_t(header_.directoryOffset));
        std::vector<NgramFence> fences;
        StreamHash pageHash;
        std::vector<size_t> sameGram;
        std::vector<uint8_t> body;
        uint8_t firstToken[maxTokenBytes];
        int64_t written = 0;
        while (!queue.empty()) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                cancelled_ = true;
                return "cancelled";
            }
            const uint32_t code = queue.top().first;
            sameGram.clear();
            while (!queue.empty() && queue.top().first == code) {
                sameGram.push_back(queue.top().second);
                queue.pop();
            }
            uint64_t count = 0;
            for (size_t c : sameGram)
                count += heads[c].count;
            NgramDirectoryEntry entry{code, 0, count, 0, 0, 0};
            if (count > header_.commonLimit && !isLengthCode(code)) {
                entry.flags = commonFlag;
                for (size_t c : sameGram)
                    if (!sources[c]->skip(heads[c].bytes))
                        return "reading the scratch file failed: " + systemError();
            } else {
                entry.offset = uint64_t(postings.offset());
                StreamHash listHash;
                postings.hashInto(&listHash);
                int64_t previous = -1;
                for (size_t c : sameGram) {
                    const uint8_t* list = sources[c]->list(heads[c].bytes, body);
                    if (!list) return "reading the scratch file failed: " + systemError();
                    const uint8_t* const end = list + heads[c].bytes;
                    const uint8_t* rest = list;
                    if (heads[c].start != previous) {
                        // A part's first list was encoded from -1: its first token is made
                        // again from the part before's last entry.
                        PostingToken first;
                        rest = getToken(list, end, heads[c].start, first);
                        if (!rest || first.first <= previous) return "the scratch file is damaged";
                        const uint8_t* const firstEnd =
                            putToken(firstToken, previous, first.first, first.extra);
                        postings.write(firstToken, size_t(firstEnd - firstToken));
                    }
                    postings.write(rest, size_t(end - rest));
                    previous = heads[c].last;
                }
                postings.hashInto(nullptr);
                const int64_t bytes = postings.offset() - int64_t(entry.offset);
                if (bytes >= (int64_t(1) << 32)) return "a posting list is too long";
                entry.bytes = uint32_t(bytes);
                entry.hash = uint32_t(listHash.digest());
            }
            if (written % directoryPage == 0) {
                if (written > 0) fences.back().pageHash = pageHash.digest();
                fences.push_back({code, 0, 0});
                pageHash = StreamHash{};
            }
            pageHash.update(&entry, sizeof entry);
            directory.write(&entry, sizeof entry);
            ++written;
            for (size_t c : sameGram)
                if (!advance(c)) return "reading the scratch file failed: " + systemError();
            if (progress_ && (written & 0xFFF) == 0) {
                int64_t consumed = 0;
                for (const auto& source : sources)
                    consumed += source->consumed();
                report(entries_ +
                       int64_t(double(entries_) * double(consumed) / double(chunkBytes)));
            }
        }
        if (written != gramCount) return "the scratch file is damaged";
        if (!fences.empty()) fences.back().pageHash = pageHash.digest();
        if (!postings.flush() || !directory.flush()) return "writing failed: " + systemError();
        header_.postingsBytes = uint64_t(postings.offset()) - header_.postingsOffset;
        header_.fileBytes = uint64_t(postings.offset());
        return writeSections(fences);
    }

    // Every chunk in memory: each gram's list is laid out first (its place follows from its
    // pieces' sizes), then the lists are written in two halves of about equal bytes at once,
    // on this thread and one more; then the directory.
    std::string mergeInMemory() {
        using Piece = std::pair<SegmentHead, const uint8_t*>;
        std::vector<Piece> pieces; // by code, then part
        for (const auto& part : parts_) {
            std::vector<Piece> own = part->lastLists();
            pieces.insert(pieces.end(), own.begin(), own.end());
        }
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            return a.first.code < b.first.code;
        });
        // A piece encoded from another entry than the one before it (a part's list follows
        // the part before's): the bytes its first token takes once made again.
        auto firstToken = [](const Piece& piece, int64_t previous, PostingToken& token,
                             const uint8_t*& rest) {
            rest =
                getToken(piece.second, piece.second + piece.first.bytes, piece.first.start, token);
            return rest && token.first > previous;
        };
        struct Planned {
            size_t first, end; // its pieces
            NgramDirectoryEntry entry;
        };
        std::vector<Planned> plan;
        plan.reserve(size_t(gramCount_));
        uint64_t at = header_.postingsOffset;
        for (size_t i = 0; i < pieces.size();) {
            const uint32_t code = pieces[i].first.code;
            size_t end = i;
            uint64_t count = 0;
            for (; end < pieces.size() && pieces[end].first.code == code; ++end)
                count += pieces[end].first.count;
            NgramDirectoryEntry entry{code, 0, count, 0, 0, 0};
            if (count > header_.commonLimit && !isLengthCode(code)) {
                entry.flags = commonFlag;
            } else {
                uint64_t bytes = 0;
                int64_t previous = -1;
                for (size_t k = i; k < end; ++k) {
                    bytes += pieces[k].first.bytes;
                    if (pieces[k].first.start != previous) {
                        PostingToken token;
                        const uint8_t* rest;
                        if (!firstToken(pieces[k], previous, token, rest))
                            return "the lists held are damaged";
                        uint8_t again[maxTokenBytes];
                        bytes +=
                            uint64_t(putToken(again, previous, token.first, token.extra) - again) -
                            uint64_t(rest - pieces[k].second);
                    }
                    previous = pieces[k].first.last;
                }
                if (bytes >= (uint64_t(1) << 32)) return "a posting list is too long";
                entry.offset = at;
                entry.bytes = uint32_t(bytes);
                at += bytes;
            }
            plan.push_back({i, end, entry});
            i = end;
        }
        if (int64_t(plan.size()) != gramCount_) return "the lists held are damaged";

        // Writes the lists of plan[from, to) where they were laid out, and their hashes.
        std::atomic<bool> stop{false};
        auto write = [&](size_t from, size_t to, bool reports) -> std::string {
            size_t k = from;
            while (k < to && plan[k].entry.flags == commonFlag)
                ++k;
            if (k == to) return {};
            BufferedWriter postings(outFd_, int64_t(plan[k].entry.offset));
            for (; k < to; ++k) {
                if ((k & 0xFFF) == 0) {
                    if (stop.load(std::memory_order_relaxed) ||
                        (cancel_ && cancel_->load(std::memory_order_relaxed)))
                        return "cancelled";
                    if (reports && progress_)
                        report(entries_ + entries_ * int64_t(k - from) / int64_t(to - from));
                }
                NgramDirectoryEntry& entry = plan[k].entry;
                if (entry.flags == commonFlag) continue;
                StreamHash listHash;
                postings.hashInto(&listHash);
                int64_t previous = -1;
                for (size_t p = plan[k].first; p < plan[k].end; ++p) {
                    const Piece& piece = pieces[p];
                    const uint8_t* rest = piece.second;
                    if (piece.first.start != previous) {
                        PostingToken token;
                        if (!firstToken(piece, previous, token, rest))
                            return "the lists held are damaged";
                        uint8_t again[maxTokenBytes];
                        postings.write(
                            again,
                            size_t(putToken(again, previous, token.first, token.extra) - again));
                    }
                    postings.write(rest, size_t(piece.second + piece.first.bytes - rest));
                    previous = piece.first.last;
                }
                postings.hashInto(nullptr);
                if (uint64_t(postings.offset()) != entry.offset + entry.bytes)
                    return "the lists held are damaged";
                entry.hash = uint32_t(listHash.digest());
            }
            if (!postings.flush()) return "writing failed: " + systemError();
            return {};
        };
        size_t split = 0;
        const uint64_t half = header_.postingsOffset + (at - header_.postingsOffset) / 2;
        while (split < plan.size() &&
               (plan[split].entry.flags == commonFlag || plan[split].entry.offset < half))
            ++split;
        std::string secondWhy, firstWhy;
        {
            // The thread of the second half: owns plan[split, end) and secondWhy, writes the
            // file only where those lists go and reads the lists held (no one writes them
            // now); `stop` tells it to end early. Joined before this block ends.
            std::jthread second;
            try {
                second = std::jthread([&] {
                    try {
                        secondWhy = write(split, plan.size(), false);
                    } catch (...) {
                        secondWhy = "out of memory";
                    }
                    if (!secondWhy.empty()) stop = true;
                });
            } catch (const std::system_error&) {
                secondWhy = write(split, plan.size(), false); // no thread to be had: here
            }
            try {
                firstWhy = write(0, split, true);
            } catch (...) {
                firstWhy = "out of memory";
            }
            if (!firstWhy.empty()) stop = true;
        }
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return "cancelled";
        }
        if (!firstWhy.empty()) return firstWhy;
        if (!secondWhy.empty()) return secondWhy;

        BufferedWriter directory(outFd_, int64_t(header_.directoryOffset));
        std::vector<NgramFence> fences;
        StreamHash pageHash;
        for (size_t k = 0; k < plan.size(); ++k) {
            const NgramDirectoryEntry& entry = plan[k].entry;
            if (k % directoryPage == 0) {
                if (k > 0) fences.back().pageHash = pageHash.digest();
                fences.push_back({entry.code, 0, 0});
                pageHash = StreamHash{};
            }
            pageHash.update(&entry, sizeof entry);
            directory.write(&entry, sizeof entry);
        }
        if (!fences.empty()) fences.back().pageHash = pageHash.digest();
        if (!directory.flush()) return "writing failed: " + systemError();
        header_.postingsBytes = at - header_.postingsOffset;
        header_.fileBytes = at;
        return writeSections(fences);
    }

    // The fences, and their hash.
    std::string writeSections(const std::vector<NgramFence>& fences) {
        header_.sectionsHash = hashBytes(fences.data(), fences.size() * sizeof(NgramFence));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(fences.data()),
                        fences.size() * sizeof(NgramFence), int64_t(header_.fenceOffset)))
            return "writing failed: " + systemError();
        if (progress_) progress_(2 * entries_ * recordLength, 2 * entries_ * recordLength);
        return {};
    }

    const int outFd_;
    const int64_t entries_;
    const NgramBuildOptions options_;
    const NgramBuildProgress& progress_;
    const std::atomic<bool>* cancel_;
    bool cancelled_ = false;
    int64_t nextReport_ = 0;
    NgramHeader header_;
    Shared shared_;
    std::vector<std::unique_ptr<Part>> parts_;
    int64_t gramCount_ = 0; // grams that occur
};

NgramBuildResult failure(std::string why) {
    NgramBuildResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

NgramBuildResult buildNgramIndex(const std::string& wordlistPath, const std::string& indexPath,
                                 const std::string& ngramPath, const NgramBuildProgress& progress,
                                 const std::atomic<bool>* cancel,
                                 const NgramBuildOptions& options) {
    struct stat listStat {
    }, indexStat{};
    if (::stat(wordlistPath.c_str(), &listStat) != 0)
        return failure("cannot read " + wordlistPath + ": " + systemError());
    FileDescriptor index(::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!index.isOpen() || ::fstat(index.get(), &indexStat) != 0)
        return failure("cannot read " + indexPath + ": " + systemError());
    const IndexStanding standing = indexStanding(listStat, indexStat);
    if (standing != IndexStanding::listsOwn && standing != IndexStanding::olderRule)
        return failure(indexPath + " is not the line index of " + wordlistPath + " (" +
                       standingProblem(standing) + ")");
    const int64_t entries = int64_t(indexStat.st_size) / recordLength;
    ::posix_fadvise(index.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    removeStalePartialIndexes(ngramPath);
    const std::string partial = partialIndexName(ngramPath);
    FileDescriptor out(::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.isOpen()) return failure("cannot create " + partial + ": " + systemError());
    // The scratch file has no name from the start: nothing is left of it however the build ends.
    const std::string scratchName = partial + ".scratch";
    FileDescriptor scratch(
        ::open(scratchName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!scratch.isOpen()) {
        const std::string why = "cannot create " + scratchName + ": " + systemError();
        ::unlink(partial.c_str());
        return failure(why);
    }
    ::unlink(scratchName.c_str());

    NgramBuildOptions settled = options;
    settled.chunkGrams = settled.chunkGrams > 0 ? std::max<int64_t>(settled.chunkGrams, 16)
                                                : std::numeric_limits<int64_t>::max();
    std::string why;
    bool cancelled = false;
    int64_t grams = 0, bytes = 0;
    {
        Builder builder(index.get(), out.get(), scratch.get(), entries, settled, progress, cancel);
        try {
            why = builder.build(uint64_t(listStat.st_size));
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        cancelled = builder.cancelled();
        grams = builder.grams();
        bytes = builder.fileBytes();
    }
    scratch.close();
    if (why.empty()) {
        if (const int error = markIndexAsLists(out.get(), listStat))
            why = "cannot set the time of " + partial + ": " + std::strerror(error);
    } else if (!cancelled) {
        why = partial + ": " + why;
    }
    const bool closed = out.close();
    if (why.empty() && !closed) why = "writing " + partial + " failed: " + systemError();
    if (why.empty() && ::rename(partial.c_str(), ngramPath.c_str()) != 0)
        why = "cannot rename " + partial + " to " + ngramPath + ": " + systemError();
    if (!why.empty()) {
        ::unlink(partial.c_str());
        NgramBuildResult result = failure(cancelled ? "cancelled" : why);
        result.cancelled = cancelled;
        return result;
    }
    NgramBuildResult result;
    result.ok = true;
    result.entries = entries;
    result.grams = grams;
    result.fileBytes = bytes;
    return result;
}
