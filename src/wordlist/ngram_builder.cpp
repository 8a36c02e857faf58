#include "wordlist/ngram_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <queue>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Grams in a dense table while a chunk is sorted, in the order of their codes: key lengths (a
// length's slot is the length), byte pairs, then byte triples.
constexpr uint32_t lengthSlots = maxKeyCharacters + 1;
constexpr uint32_t bigramSlots = lengthSlots + (uint32_t(1) << 16);
constexpr uint32_t slotCount = bigramSlots + (uint32_t(1) << 24);
constexpr uint32_t codeOfSlot(uint32_t slot) {
    if (slot < lengthSlots) return lengthCode(int(slot));
    return slot < bigramSlots ? uint32_t(2) << 24 | (slot - lengthSlots)
                              : (uint32_t(3) << 24 | (slot - bigramSlots));
}
// Its length, then at most 30 pairs and 29 triples in a key of 31 bytes.
constexpr int maxKeyGrams = 60;
// Runs of one chunk at most: three chunks' worth (gathered, sorted, by slot) take 192 MiB.
constexpr int64_t maxChunkRuns = int64_t(4) << 20;
constexpr int64_t recordsPerRead = 22310; // about a megabyte a read: few hand-overs
constexpr int64_t progressStep = int64_t(1) << 20;
constexpr int64_t largePageEntries = int64_t(1) << 20; // a list this long has its tables in them

// A chunk's list of one gram in the scratch file, before its encoded bytes.
struct SegmentHead {
    uint32_t code;
    uint32_t bytes;
    uint64_t count;
    int64_t last; // its last entry ordinal
};
static_assert(sizeof(SegmentHead) == 24);

// Sequential writes through a buffer, hashed when asked.
class BufferedWriter {
  public:
    BufferedWriter(int fd, int64_t offset, size_t capacity = size_t(4) << 20)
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

// One chunk's part of the scratch file, read in order.
class ChunkStream {
  public:
    ChunkStream(int fd, int64_t from, int64_t to, size_t bufferBytes)
        : fd_(fd), at_(from), end_(to),
          capacity_(
              size_t(std::min<int64_t>(int64_t(bufferBytes), std::max<int64_t>(1, to - from)))) {}
    bool atEnd() const { return at_ == end_ && used_ == size_; }
    // Reads `size` bytes into out; false on a read error or a short file.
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
    // The next `size` bytes where they lie in the buffer, or nullptr (nothing taken) when
    // they are not all there.
    const uint8_t* take(size_t size) {
        if (size > size_ - used_) return nullptr;
        used_ += size;
        return buffer_.data() + used_ - size;
    }
    bool skip(size_t size) {
        const size_t held = std::min(size, size_ - used_);
        used_ += held;
        size -= held;
        if (int64_t(size) > end_ - at_) return false;
        at_ += int64_t(size);
        return true;
    }
    int64_t consumed(int64_t from) const { return at_ - from - int64_t(size_ - used_); }

  private:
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
    int64_t at_, end_;
    size_t capacity_;
    std::vector<uint8_t> buffer_;
    size_t size_ = 0, used_ = 0;
};

int keyCharacters(const uint8_t* key, int length, bool ascii) {
    if (ascii) return length;
    const std::string_view text(reinterpret_cast<const char*>(key), size_t(length));
    return int(utf8Cells(text));
}

// The gram slots of a key of `characters` characters: its length's, then its pairs' and
// triples' (a gram twice in one key comes twice: posting the key drops the second).
int keyGrams(const uint8_t* key, int n, int characters, uint32_t* out) {
    int count = 0;
    out[count++] = uint32_t(characters);
    for (int i = 0; i + 1 < n; ++i)
        out[count++] = lengthSlots + (uint32_t(key[i]) << 8 | key[i + 1]);
    for (int i = 0; i + 2 < n; ++i)
        out[count++] =
            bigramSlots + (uint32_t(key[i]) << 16 | uint32_t(key[i + 1]) << 8 | key[i + 2]);
    return count;
}

// Consecutive entries of one key: their grams are found once for all of them.
struct KeyRun {
    uint64_t field[4] = {}; // the last entry's word field as it is, then a zero byte
    uint8_t key[32] = {};   // folded, spaces after it
    int characters = 0;
    int gramCount = 0;
    uint32_t slots[maxKeyGrams] = {};
    int64_t first = 0, last = -1;
};

// A gram's run of consecutive entries, ended: a token of its posting list.
struct GramRun {
    uint32_t slot;
    uint32_t extra; // entries after the first
    int64_t first;
};
static_assert(sizeof(GramRun) == 16);

// The run a gram is in while the index is read: the latest entries that hold it.
struct OpenRun {
    int64_t first;
    uint32_t seen; // 0 until the gram is first met (the table starts zeroed)
    uint32_t extra;
};
static_assert(sizeof(OpenRun) == 16);
constexpr int64_t maxRunExtra = int64_t(UINT32_MAX);

// The word field is the first 31 of 32 bytes taken as four words: the last byte cleared.
constexpr uint64_t fieldEnd =
    std::endian::native == std::endian::little ? ~(uint64_t(0xFF) << 56) : ~uint64_t(0xFF);
static_assert(wordLength == 31 && wordStart + 32 <= size_t(recordLength));

template <typename T> struct Unmap {
    void operator()(T* p) const { ::munmap(p, size_t(slotCount) * sizeof(T)); }
};
// A table of a value a slot, zeroed pages straight from the system: only the slots in use are
// ever touched. With `largePages` in pages of 2 MiB where the system has them: for a long list,
// whose slots lie far apart and are met again and again (a short one would pay more for
// clearing them than it gains). Empty when there is no memory for it.
template <typename T> std::unique_ptr<T[], Unmap<T>> slotTable(bool largePages) {
    void* table = ::mmap(nullptr, size_t(slotCount) * sizeof(T), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (table != MAP_FAILED && largePages)
        ::madvise(table, size_t(slotCount) * sizeof(T), MADV_HUGEPAGE);
    return std::unique_ptr<T[], Unmap<T>>(table == MAP_FAILED ? nullptr : static_cast<T*>(table));
}

class Builder {
  public:
    Builder(int indexFd, int outFd, int scratchFd, int64_t entries,
            const NgramBuildOptions& options, const NgramBuildProgress& progress,
            const std::atomic<bool>* cancel)
        : indexFd_(indexFd), outFd_(outFd), scratchFd_(scratchFd), entries_(entries),
          options_(options), progress_(progress), cancel_(cancel) {
        header_ = NgramHeader{};
        std::memcpy(header_.magic, magic, sizeof magic);
        header_.version = version;
        header_.headerBytes = uint32_t(sizeof(NgramHeader));
        header_.entryCount = uint64_t(entries);
        header_.commonLimit = uint64_t(
            options.commonLimit > 0 ? options.commonLimit : std::max<int64_t>(4096, entries / 8));
    }

    // Everything but the header's place; then the header. Empty on success, else why not.
    std::string build(uint64_t listBytes) {
        header_.listBytes = listBytes;
        if (std::string why = sortChunks(); !why.empty()) return why;
        if (std::string why = merge(); !why.empty()) return why;
        header_.headerHash = hashBytes(&header_, offsetof(NgramHeader, headerHash));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(&header_), sizeof header_, 0))
            return "writing failed: " + systemError();
        return {};
    }
    ~Builder() { joinSorter(); }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    bool cancelled() const { return cancelled_; }
    int64_t grams() const { return int64_t(header_.gramCount); }
    int64_t fileBytes() const { return int64_t(header_.fileBytes); }

  private:
    bool stopAsked() {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) cancelled_ = true;
        return cancelled_;
    }
    void report(int64_t done) {
        if (progress_ && done >= nextReport_) {
            progress_(done * recordLength, 2 * entries_ * recordLength);
            nextReport_ = done + progressStep;
        }
    }

    // Reads the index in order: each gram's runs of consecutive entries, as they end, into
    // chunks.
    std::string sortChunks() {
        const bool longList = entries_ >= largePageEntries;
        openRuns_ = slotTable<OpenRun>(longList);
        slotEnds_ = slotTable<uint32_t>(longList);
        if (!openRuns_ || !slotEnds_) return "out of memory";
        const size_t reserved =
            size_t(std::min(options_.chunkGrams, entries_ * maxKeyGrams)) + maxKeyGrams;
        runs_.reserve(reserved);
        sortingRuns_.reserve(reserved);
        const int64_t perRead = std::min(recordsPerRead, std::max<int64_t>(1, entries_));
        BufferedWriter scratch(scratchFd_, 0);
        scratch_ = &scratch;
        // The sorting thread writes through `scratch`: it is joined before that goes, however
        // this ends.
        struct JoinSorter {
            Builder& builder;
            ~JoinSorter() { builder.joinSorter(); }
        } joinSorterOnReturn{*this};
        KeyRun run;
        BlockReader reader(indexFd_, recordLength, entries_, perRead);
        for (BlockReader::Block block;;) {
            if (stopAsked()) return "cancelled";
            if (!reader.next(block)) break;
            const int64_t at = block.first, count = block.count;
            const char* records = block.data;
            for (int64_t i = 0; i < count; ++i) {
                const char* record = records + i * recordLength;
                const int64_t entry = at + i;
                const bool goesOn = run.last >= run.first && entry - run.first < maxRunExtra;
                // The same word field as the entry before is the same key: most often the
                // same word of another corpus, not folded again. (Compared in registers: a
                // copy through memory would cost more than the comparison.)
                uint64_t field[4];
                std::memcpy(field, record + wordStart, sizeof field);
                field[3] &= fieldEnd; // the CR after the word field
                const uint64_t differs = (field[0] ^ run.field[0]) | (field[1] ^ run.field[1]) |
                                         (field[2] ^ run.field[2]) | (field[3] ^ run.field[3]);
                if (goesOn && differs == 0) {
                    run.last = entry;
                } else {
                    std::memcpy(run.field, field, sizeof field);
                    uint8_t key[32];
                    const RecordKey k = foldRecordKey(record, key);
                    key[31] = 0; // the word field's 31 bytes are compared, not the byte after
                    if (goesOn && std::memcmp(key, run.key, sizeof key) == 0) {
                        run.last = entry;
                    } else {
                        if (std::string why = post(run); !why.empty()) return why;
                        std::memcpy(run.key, key, sizeof key);
                        run.characters = keyCharacters(key, k.length, k.ascii);
                        run.gramCount = keyGrams(key, k.length, run.characters, run.slots);
                        run.first = run.last = entry;
                    }
                }
            }
            report(at + count);
        }
        if (const int error = reader.error())
            return std::string("reading the line index failed: ") + std::strerror(error);
        if (std::string why = post(run); !why.empty()) return why;
        // The runs still open end with the list.
        for (uint32_t s : seenSlots_) {
            const OpenRun& open = openRuns_[s];
            runs_.push_back({s, open.extra, open.first});
            if (int64_t(runs_.size()) >= options_.chunkGrams)
                if (std::string why = handOff(); !why.empty()) return why;
        }
        if (std::string why = handOff(); !why.empty()) return why;
        if (std::string why = joinSorter(); !why.empty()) return why;
        if (!scratch.flush()) return "writing the scratch file failed: " + systemError();
        scratch_ = nullptr;
        chunkBounds_.push_back(scratch.offset());
        gramCount_ = int64_t(seenSlots_.size());
        std::vector<GramRun>().swap(runs_);
        std::vector<GramRun>().swap(sortingRuns_);
        std::vector<GramRun>().swap(sorted_);
        std::vector<uint32_t>().swap(touched_);
        std::vector<uint32_t>().swap(seenSlots_);
        openRuns_.reset();
        slotEnds_.reset();
        return {};
    }

    // Adds the entries of a key run to the open runs of its grams; a gram's run that they do
    // not go on ends and joins the chunk. Hands the chunk over once it is full.
    std::string post(const KeyRun& run) {
        if (run.last < run.first) return {};
        const int64_t first = run.first, last = run.last;
        header_.lengthCounts[run.characters] += uint64_t(last - first + 1);
        for (int g = 0; g < run.gramCount; ++g) {
            const uint32_t s = run.slots[g];
            OpenRun& open = openRuns_[s];
            if (open.seen == 0) {
                open = {first, 1, uint32_t(last - first)};
                seenSlots_.push_back(s);
                continue;
            }
            const int64_t openLast = open.first + open.extra;
            if (openLast == last) continue; // twice in the key
            if (openLast + 1 == first && last - open.first <= maxRunExtra) {
                open.extra = uint32_t(last - open.first);
                continue;
            }
            runs_.push_back({s, open.extra, open.first});
            open.first = first;
            open.extra = uint32_t(last - first);
        }
        if (int64_t(runs_.size()) >= options_.chunkGrams) return handOff();
        return {};
    }

    // Hands the runs gathered to the sorting thread, once it is done with the chunk before,
    // and goes on gathering into the other buffer.
    std::string handOff() {
        if (runs_.empty()) return {};
        if (std::string why = joinSorter(); !why.empty()) return why;
        runs_.swap(sortingRuns_);
        runs_.clear();
        try {
            // The sorting thread: owns sortingRuns_, sorted_, touched_, slotEnds_ and
            // appends to scratch_ and chunkBounds_ until it is joined; nothing escapes it.
            sorter_ = std::thread([this] {
                try {
                    sorterError_ = writeChunk();
                } catch (const std::bad_alloc&) {
                    sorterError_ = "out of memory";
                } catch (...) {
                    sorterError_ = "sorting failed";
                }
            });
        } catch (const std::system_error&) {
            return writeChunk(); // no thread to be had: sorted here
        }
        return {};
    }
    std::string joinSorter() {
        if (sorter_.joinable()) sorter_.join();
        return std::exchange(sorterError_, std::string());
    }

    // Sorts the chunk's runs by gram (a counting sort: a gram's runs come in order, and stay
    // so) and writes each gram's list to the scratch file. Only the slots the chunk uses are
    // visited, so a small chunk costs little.
    std::string writeChunk() {
        const std::vector<GramRun>& runs = sortingRuns_;
        chunkBounds_.push_back(scratch_->offset());
        touched_.clear();
        for (const GramRun& r : runs)
            if (slotEnds_[r.slot]++ == 0) touched_.push_back(r.slot);
        std::sort(touched_.begin(), touched_.end());
        uint32_t running = 0;
        for (uint32_t s : touched_)
            running += std::exchange(slotEnds_[s], running);
        sorted_.resize(runs.size());
        for (const GramRun& r : runs)
            sorted_[slotEnds_[r.slot]++] = r;
        // Now slotEnds_[s] is where slot s ends and the next touched slot begins. A gram's runs
        // are never next to each other: each is a token.
        uint32_t start = 0;
        for (uint32_t s : touched_) {
            const uint32_t stop = std::exchange(slotEnds_[s], 0);
            uint8_t* const at =
                scratch_->room(sizeof(SegmentHead) + size_t(stop - start) * maxTokenBytes);
            uint8_t* out = at + sizeof(SegmentHead);
            int64_t previous = -1;
            uint64_t count = 0;
            for (uint32_t i = start; i < stop; ++i) {
                const GramRun& r = sorted_[i];
                out = putToken(out, previous, r.first, r.extra);
                previous = r.first + r.extra;
                count += uint64_t(r.extra) + 1;
            }
            const size_t bytes = size_t(out - at);
            const SegmentHead head{codeOfSlot(s), uint32_t(bytes - sizeof(SegmentHead)), count,
                                   previous};
            std::memcpy(at, &head, sizeof head);
            scratch_->keep(bytes);
            start = stop;
        }
        if (!scratch_->ok()) return "writing the scratch file failed: " + systemError();
        return {};
    }
    // Every gram's chunk lists, appended in chunk order; the directory and fences beside.
    std::string merge() {
        const int64_t gramCount = gramCount_;
        const int64_t pages = (gramCount + directoryPage - 1) / directoryPage;
        header_.gramCount = uint64_t(gramCount);
        header_.directoryOffset = header_.headerBytes;
        header_.fenceOffset =
            header_.directoryOffset + uint64_t(gramCount) * sizeof(NgramDirectoryEntry);
        header_.postingsOffset = header_.fenceOffset + uint64_t(pages) * sizeof(NgramFence);

        const size_t chunks = chunkBounds_.size() - 1;
        const size_t bufferBytes = std::clamp<size_t>(
            (size_t(256) << 20) / std::max<size_t>(1, chunks), 64 << 10, 4 << 20);
        std::vector<ChunkStream> streams;
        streams.reserve(chunks);
        for (size_t c = 0; c < chunks; ++c)
            streams.emplace_back(scratchFd_, chunkBounds_[c], chunkBounds_[c + 1], bufferBytes);
        const int64_t scratchBytes = std::max<int64_t>(1, chunkBounds_.back());

        // The next head of each stream, by code and then chunk.
        std::vector<SegmentHead> heads(chunks);
        using Item = std::pair<uint32_t, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
        auto advance = [&](size_t c) {
            if (streams[c].atEnd()) return true;
            if (!streams[c].read(&heads[c], sizeof(SegmentHead))) return false;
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
        std::vector<uint8_t> body, out;
        int64_t written = 0;
        while (!queue.empty()) {
            if (stopAsked()) return "cancelled";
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
                    if (!streams[c].skip(heads[c].bytes))
                        return "reading the scratch file failed: " + systemError();
            } else {
                entry.offset = uint64_t(postings.offset());
                StreamHash listHash;
                postings.hashInto(&listHash);
                int64_t previous = -1;
                for (size_t c : sameGram) {
                    // Most lists lie whole in their stream's buffer: not copied out first.
                    const uint8_t* list = streams[c].take(heads[c].bytes);
                    if (!list) {
                        body.resize(heads[c].bytes);
                        if (!streams[c].read(body.data(), body.size()))
                            return "reading the scratch file failed: " + systemError();
                        list = body.data();
                    }
                    const uint8_t* const end = list + heads[c].bytes;
                    // The chunk's list was encoded from -1: its first token is made again
                    // from the previous chunk's last entry.
                    PostingToken first;
                    const uint8_t* rest = getToken(list, end, -1, first);
                    if (!rest) return "the scratch file is damaged";
                    out.clear();
                    putToken(out, previous, first);
                    postings.write(out.data(), out.size());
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
                for (size_t c = 0; c < chunks; ++c)
                    consumed += streams[c].consumed(chunkBounds_[c]);
                report(entries_ +
                       int64_t(double(entries_) * double(consumed) / double(scratchBytes)));
            }
        }
        if (written != gramCount) return "the scratch file is damaged";
        if (!fences.empty()) fences.back().pageHash = pageHash.digest();
        if (!postings.flush() || !directory.flush()) return "writing failed: " + systemError();
        header_.postingsBytes = uint64_t(postings.offset()) - header_.postingsOffset;
        header_.fileBytes = uint64_t(postings.offset());

        header_.sectionsHash = hashBytes(fences.data(), fences.size() * sizeof(NgramFence));
        if (!writeFully(outFd_, reinterpret_cast<const char*>(fences.data()),
                        fences.size() * sizeof(NgramFence), int64_t(header_.fenceOffset)))
            return "writing failed: " + systemError();
        if (progress_) progress_(2 * entries_ * recordLength, 2 * entries_ * recordLength);
        return {};
    }

    const int indexFd_, outFd_, scratchFd_;
    const int64_t entries_;
    const NgramBuildOptions options_;
    const NgramBuildProgress& progress_;
    const std::atomic<bool>* cancel_;
    bool cancelled_ = false;
    int64_t nextReport_ = 0;
    NgramHeader header_;

    int64_t gramCount_ = 0; // grams that occur
    // The reading thread's: each gram's open run, and the slots of the grams met so far.
    std::unique_ptr<OpenRun[], Unmap<OpenRun>> openRuns_;
    std::vector<uint32_t> seenSlots_;
    std::vector<GramRun> runs_; // the chunk being gathered
    // The sorting thread's: the chunk being sorted, each slot's count in it (then where its
    // runs end), the slots it uses, its runs by slot and a list's encoded bytes.
    std::vector<GramRun> sortingRuns_;
    std::unique_ptr<uint32_t[], Unmap<uint32_t>> slotEnds_;
    std::vector<uint32_t> touched_;
    std::vector<GramRun> sorted_;
    std::vector<uint8_t> encoded_;
    std::thread sorter_;
    std::string sorterError_;
    std::vector<int64_t> chunkBounds_; // where each chunk starts in the scratch file, then its end
    BufferedWriter* scratch_ = nullptr;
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
    settled.chunkGrams = std::clamp<int64_t>(settled.chunkGrams, 16, maxChunkRuns);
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
