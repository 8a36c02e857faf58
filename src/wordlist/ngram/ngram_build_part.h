// One part of the n-gram build: a range of the line index read in order, each gram's runs of
// consecutive entries encoded onto the gram's own list as they end (ngram_builder.h tells the
// whole build and its threads).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/posix_file.h"
#include "text/utf8.h"
#include "wordlist/indexing/block_reader.h"
#include "wordlist/indexing/read_arbiter.h"
#include "wordlist/list/record_key.h"
#include "wordlist/list/record_reader.h"
#include "wordlist/list/records.h"
#include "wordlist/ngram/anagram_build.h"
#include "wordlist/ngram/ngram_build_chunks.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"
#include "wordlist/ngram/ngram_list_arena.h"

namespace ngram::building {

constexpr int64_t recordsPerRead = 22310; // about a megabyte a read: few hand-overs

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

constexpr int64_t maxRunExtra = int64_t(UINT32_MAX); // entries a key run takes at the most

inline int keyCharacters(const uint8_t* key, int length, bool ascii) {
    if (ascii) return length;
    const std::string_view text(reinterpret_cast<const char*>(key), size_t(length));
    return int(utf8Characters(text));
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
    uint32_t endings[3] = {}; // numbers of its last byte, last two and last three bytes
    int endingCount = 0;
    int64_t first = 0, last = -1;
};

// Grams (pairs and triples) in the first `bytes` bytes of a key, as KeyRun::grams holds them.
constexpr int gramsIn(int bytes) {
    return std::max(0, 2 * bytes - 3);
}

// Bytes at the start of two keys that are the same (padding not counted).
inline int sharedBytes(const KeyRun& a, const KeyRun& b) {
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

// What the parts of a build share.
struct Shared {
    int indexFd, scratchFd;
    uint64_t commonLimit;
    const std::atomic<bool>* cancel;
    ReadArbiter* turns = nullptr;  // asked before each block read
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
// where the length changes. Each key's first entry goes to the anagram stage (anagram_build.h).
class Part {
  public:
    Part(Shared& shared, int64_t from, int64_t to, int64_t budget, int64_t chunkTokens,
         int64_t gramLimit, int64_t anagramItems)
        : shared_(shared), from_(from), to_(to), chunkTokens_(chunkTokens), gramLimit_(gramLimit),
          arena_(size_t(budget)),
          anagrams_(
              shared.scratchFd, [&shared](int64_t bytes) { return shared.reserveScratch(bytes); },
              anagramItems, to - from) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Empty on success, else why not. `report` (or null) is called after each block read.
    template <typename Report> std::string gather(Report&& report) {
        const int64_t perRead = std::min(recordsPerRead, std::max<int64_t>(1, to_ - from_));
        KeyRun runs[2];
        KeyRun* run = &runs[0]; // the key run going on; the other is the next one's room
        // The key the part before ends with: when this part begins inside it, it is that part's
        // key for the anagrams.
        uint8_t before[32];
        std::memset(before, 0xFF, sizeof before); // no key: a key's byte 31 is 0
        if (from_ > 0) {
            char record[recordLength];
            if (!readRecords(shared_.indexFd, from_, 1, record))
                return "reading the line index failed: " + systemError();
            foldRecordKey(record, before);
            before[31] = 0;
        }
        BlockReader reader(shared_.indexFd, recordLength, to_, perRead, from_);
        for (BlockReader::Block block;;) {
            if (stopAsked()) return "cancelled";
            if (shared_.turns) shared_.turns->awaitTurn(shared_.cancel);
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
                        // A new key for the anagrams, unless the run before was of this key
                        // too (a run too long for one token, or the part before's key).
                        const uint8_t* const previous = run->last >= run->first ? run->key : before;
                        const bool newKey = goesOn || std::memcmp(previous, next->key, 32) != 0;
                        if (newKey) {
                            std::string why = anagrams_.add(next->key, k.length, k.ascii, entry);
                            if (!why.empty()) return why;
                        }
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
        anagrams_.finish();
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
    const AnagramCollector& anagrams() const { return anagrams_; }
    const std::vector<std::pair<int64_t, int64_t>>& chunks() const { return chunks_; }
    // The last chunk's lists in code order: each head and where its bytes lie.
    std::vector<ListPiece> lastLists() const {
        std::vector<ListPiece> out;
        for (uint32_t n : heldInCodeOrder())
            out.push_back({headOf(n, grams_[n].size), arena_.at(grams_[n].at)});
        return out;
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
        // The endings of run that may end below, asked for now: each most often a cache miss.
        if (!fresh)
            for (int k = 0; k < run.endingCount; ++k) {
                __builtin_prefetch(&grams_[run.endings[k]]);
                __builtin_prefetch(reinterpret_cast<const char*>(&grams_[run.endings[k]]) +
                                   lineBytes);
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
        // The endings: run's that next does not end with end, next's start (keys side by side
        // seldom end alike, but the same key in any case does).
        next.endingCount = numbers_.endings(next.key, next.length, next.endings,
                                            [this](uint32_t code) { return newGram(code); });
        if (!fresh)
            for (int k = 0; k < run.endingCount; ++k) {
                const uint32_t n = run.endings[k];
                if (std::find(next.endings, next.endings + next.endingCount, n) ==
                        next.endings + next.endingCount &&
                    openFirst_[n] >= 0)
                    endRun(n, run.last);
            }
        for (int k = 0; k < next.endingCount; ++k)
            if (int64_t& first = openFirst_[next.endings[k]]; first < 0) first = next.first;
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

    // The head of gram n's list held since the last chunk, `bytes` long.
    SegmentHead headOf(uint32_t n, uint32_t bytes) const {
        const Gram& g = grams_[n];
        return {g.code, bytes, g.count - heldFrom_[n].count, heldFrom_[n].previous, g.previous};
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
            const SegmentHead head = headOf(n, g.size + g.staged);
            scratch.write(&head, sizeof head);
            scratch.write(arena_.at(g.at), g.size);
            scratch.write(g.stage, g.staged);
            g.sizeClass = 0;
            g.size = 0;
            g.staged = 0;
            heldFrom_[n] = {g.previous, g.count};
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
    AnagramCollector anagrams_;
};

} // namespace ngram::building
