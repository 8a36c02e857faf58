#include "wordlist/ngram_builder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
#include "wordlist/index_builder.h"
#include "wordlist/index_freshness.h"
#include "wordlist/ngram_codec.h"
#include "wordlist/ngram_format.h"
#include "wordlist/record_key.h"
#include "wordlist/records.h"

namespace {

using namespace ngram;

// Grams in a dense table while a chunk is sorted: byte pairs, then byte triples.
constexpr uint32_t bigramSlots = uint32_t(1) << 16;
constexpr uint32_t slotCount = bigramSlots + (uint32_t(1) << 24);
constexpr uint32_t codeOfSlot(uint32_t slot) {
    return slot < bigramSlots ? bigramCode(uint8_t(slot >> 8), uint8_t(slot))
                              : (uint32_t(3) << 24 | (slot - bigramSlots));
}
// At most 30 pairs and 29 triples in a key of 31 bytes.
constexpr int maxKeyGrams = 59;
// Entries of one chunk at most, so that an entry's place in its chunk fits 32 bits with room.
constexpr int64_t maxChunkEntries = int64_t(1) << 24;
constexpr int64_t recordsPerRead = 22310; // about a megabyte of records a read
constexpr int64_t progressStep = int64_t(1) << 20;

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
        : fd_(fd), offset_(offset) {
        buffer_.reserve(capacity);
    }
    void write(const void* data, size_t size) {
        if (hash_) hash_->update(data, size);
        const auto* p = static_cast<const uint8_t*>(data);
        if (buffer_.size() + size > buffer_.capacity()) flush();
        if (size >= buffer_.capacity()) {
            ok_ = ok_ && writeFully(fd_, reinterpret_cast<const char*>(p), size, offset_);
            offset_ += int64_t(size);
            return;
        }
        buffer_.insert(buffer_.end(), p, p + size);
    }
    bool flush() {
        if (!buffer_.empty())
            ok_ = ok_ && writeFully(fd_, reinterpret_cast<const char*>(buffer_.data()),
                                    buffer_.size(), offset_);
        offset_ += int64_t(buffer_.size());
        buffer_.clear();
        return ok_;
    }
    int64_t offset() const { return offset_ + int64_t(buffer_.size()); }
    void hashInto(StreamHash* hash) { hash_ = hash; }
    bool ok() const { return ok_; }

  private:
    int fd_;
    int64_t offset_;
    std::vector<uint8_t> buffer_;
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

// The gram slots of a key (a gram twice in one key comes twice: the chunk's sort drops the
// second).
int keyGrams(const uint8_t* key, int n, uint32_t* out) {
    int count = 0;
    for (int i = 0; i + 1 < n; ++i)
        out[count++] = uint32_t(key[i]) << 8 | key[i + 1];
    for (int i = 0; i + 2 < n; ++i)
        out[count++] =
            bigramSlots + (uint32_t(key[i]) << 16 | uint32_t(key[i + 1]) << 8 | key[i + 2]);
    return count;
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
        header_.lengthOffset = header_.headerBytes;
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

    // Reads the index in order: lengths straight to their table, grams into chunks.
    std::string sortChunks() {
        // Zeroed pages straight from the system: only the slots a chunk uses are ever touched.
        void* table = ::mmap(nullptr, slotTableBytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (table == MAP_FAILED) return "out of memory";
        slotEnds_.reset(static_cast<uint32_t*>(table));
        const size_t reserved =
            size_t(std::min(options_.chunkGrams, entries_ * maxKeyGrams)) + maxKeyGrams;
        grams_.reserve(reserved);
        sortingGrams_.reserve(reserved);
        BufferedWriter lengths(outFd_, int64_t(header_.lengthOffset));
        StreamHash blockHash;
        int64_t inBlock = 0;
        const int64_t perRead = std::min(recordsPerRead, std::max<int64_t>(1, entries_));
        std::vector<char> records(size_t(perRead * recordLength));
        std::vector<uint8_t> lengthBytes(static_cast<size_t>(perRead));
        BufferedWriter scratch(scratchFd_, 0);
        scratch_ = &scratch;
        chunkFirst_ = 0;
        for (int64_t at = 0; at < entries_; at += perRead) {
            if (stopAsked()) return "cancelled";
            const int64_t count = std::min(perRead, entries_ - at);
            if (readFully(indexFd_, records.data(), size_t(count * recordLength),
                          at * recordLength) != count * recordLength)
                return "reading the line index failed: " + systemError();
            for (int64_t i = 0; i < count; ++i) {
                uint8_t key[32];
                const RecordKey k = foldRecordKey(records.data() + i * recordLength, key);
                const int chars = keyCharacters(key, k.length, k.ascii);
                lengthBytes[size_t(i)] = uint8_t(chars);
                ++header_.lengthCounts[chars];
                const size_t held = grams_.size();
                grams_.resize(held + maxKeyGrams);
                grams_.resize(held + size_t(keyGrams(key, k.length, grams_.data() + held)));
                keyEnds_.push_back(uint32_t(grams_.size()));
                const int64_t entry = at + i;
                if (int64_t(grams_.size()) + maxKeyGrams > options_.chunkGrams ||
                    entry + 1 - chunkFirst_ >= maxChunkEntries) {
                    if (std::string why = handOff(entry + 1); !why.empty()) return why;
                }
            }
            // The length table and the hash of each of its blocks.
            for (int64_t done = 0; done < count;) {
                const int64_t n = std::min(count - done, lengthBlock - inBlock);
                lengths.write(lengthBytes.data() + done, size_t(n));
                blockHash.update(lengthBytes.data() + done, size_t(n));
                done += n;
                inBlock += n;
                if (inBlock == lengthBlock) {
                    lengthHashes_.push_back(blockHash.digest());
                    blockHash = StreamHash{};
                    inBlock = 0;
                }
            }
            report(at + count);
        }
        if (inBlock > 0) lengthHashes_.push_back(blockHash.digest());
        if (std::string why = handOff(entries_); !why.empty()) return why;
        if (std::string why = joinSorter(); !why.empty()) return why;
        if (!lengths.flush()) return "writing failed: " + systemError();
        if (!scratch.flush()) return "writing the scratch file failed: " + systemError();
        scratch_ = nullptr;
        chunkBounds_.push_back(scratch.offset());
        std::vector<uint32_t>().swap(grams_);
        std::vector<uint32_t>().swap(sortingGrams_);
        std::vector<uint32_t>().swap(sortingKeyEnds_);
        std::vector<uint32_t>().swap(postings_);
        std::vector<uint32_t>().swap(touched_);
        std::vector<uint32_t>().swap(keyEnds_);
        slotEnds_.reset();
        return {};
    }

    // Hands the chunk that ends before entry `end` to the sorting thread, once it is done with
    // the one before, and goes on reading into the other pair of buffers.
    std::string handOff(int64_t end) {
        if (end == chunkFirst_) return {};
        if (std::string why = joinSorter(); !why.empty()) return why;
        grams_.swap(sortingGrams_);
        keyEnds_.swap(sortingKeyEnds_);
        grams_.clear();
        keyEnds_.clear();
        const int64_t first = chunkFirst_;
        chunkFirst_ = end;
        try {
            sorter_ = std::thread([this, first] { sorterError_ = writeChunk(first); });
        } catch (const std::system_error&) {
            return writeChunk(first); // no thread to be had: sorted here
        }
        return {};
    }
    std::string joinSorter() {
        if (sorter_.joinable()) sorter_.join();
        return std::exchange(sorterError_, std::string());
    }

    // Sorts the chunk's postings by gram (a counting sort: entries go in order, so each gram's
    // come out increasing) and writes each gram's list to the scratch file. Only the slots the
    // chunk uses are visited, so a small chunk costs little.
    std::string writeChunk(int64_t chunkFirst) {
        const std::vector<uint32_t>& grams = sortingGrams_;
        const std::vector<uint32_t>& keyEnds = sortingKeyEnds_;
        chunkBounds_.push_back(scratch_->offset());
        touched_.clear();
        for (uint32_t s : grams)
            if ((slotEnds_[s]++ & countMask) == 0) touched_.push_back(s);
        std::sort(touched_.begin(), touched_.end());
        uint32_t running = 0;
        for (uint32_t s : touched_) {
            const uint32_t n = slotEnds_[s] & countMask;
            if (!(slotEnds_[s] & presentBit)) ++gramCount_; // first seen in this chunk
            slotEnds_[s] = running;
            running += n;
        }
        postings_.resize(grams.size());
        uint32_t from = 0;
        for (size_t e = 0; e < keyEnds.size(); ++e) {
            for (uint32_t g = from; g < keyEnds[e]; ++g)
                postings_[slotEnds_[grams[g]]++] = uint32_t(e);
            from = keyEnds[e];
        }
        // Now slotEnds_[s] is where slot s ends and the next touched slot begins.
        std::vector<uint8_t> encoded;
        uint32_t start = 0;
        for (uint32_t s : touched_) {
            const uint32_t stop = slotEnds_[s];
            slotEnds_[s] = presentBit; // no count for the next chunk, but seen
            encoded.clear();
            PostingEncoder encoder(encoded);
            uint64_t count = 0;
            for (uint32_t i = start; i < stop; ++i)
                if (i == start || postings_[i] != postings_[i - 1]) {
                    encoder.add(chunkFirst + postings_[i]);
                    ++count;
                }
            encoder.flush();
            const SegmentHead head{codeOfSlot(s), uint32_t(encoded.size()), count, encoder.last()};
            scratch_->write(&head, sizeof head);
            scratch_->write(encoded.data(), encoded.size());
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
        header_.directoryOffset = header_.lengthOffset + uint64_t(entries_);
        header_.fenceOffset =
            header_.directoryOffset + uint64_t(gramCount) * sizeof(NgramDirectoryEntry);
        header_.lengthHashOffset = header_.fenceOffset + uint64_t(pages) * sizeof(NgramFence);
        header_.postingsOffset = header_.lengthHashOffset + lengthHashes_.size() * sizeof(uint64_t);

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
            if (count > header_.commonLimit) {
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
                    body.resize(heads[c].bytes);
                    if (!streams[c].read(body.data(), body.size()))
                        return "reading the scratch file failed: " + systemError();
                    // The chunk's list was encoded from -1: its first token is made again
                    // from the previous chunk's last entry.
                    PostingToken first;
                    const uint8_t* rest =
                        getToken(body.data(), body.data() + body.size(), -1, first);
                    if (!rest) return "the scratch file is damaged";
                    out.clear();
                    putToken(out, previous, first);
                    postings.write(out.data(), out.size());
                    postings.write(rest, size_t(body.data() + body.size() - rest));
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

        StreamHash sections;
        sections.update(fences.data(), fences.size() * sizeof(NgramFence));
        sections.update(lengthHashes_.data(), lengthHashes_.size() * sizeof(uint64_t));
        header_.sectionsHash = sections.digest();
        if (!writeFully(outFd_, reinterpret_cast<const char*>(fences.data()),
                        fences.size() * sizeof(NgramFence), int64_t(header_.fenceOffset)) ||
            !writeFully(outFd_, reinterpret_cast<const char*>(lengthHashes_.data()),
                        lengthHashes_.size() * sizeof(uint64_t), int64_t(header_.lengthHashOffset)))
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

    int64_t gramCount_ = 0; // grams that occur in some chunk so far
    static constexpr size_t slotTableBytes = size_t(slotCount) * sizeof(uint32_t);
    struct Unmap {
        void operator()(uint32_t* p) const { ::munmap(p, slotTableBytes); }
    };
    // A slot's count in the chunk (then where its postings end), and whether an earlier chunk
    // had the gram.
    static constexpr uint32_t presentBit = uint32_t(1) << 31, countMask = presentBit - 1;
    std::unique_ptr<uint32_t[], Unmap> slotEnds_; // counts, then where each slot's postings end
    std::vector<uint32_t> touched_;               // the slots the chunk uses
    // The chunk being read: its keys' slots, key after key, and where each key's slots end.
    std::vector<uint32_t> grams_, keyEnds_;
    // The chunk being sorted, by the sorting thread: the same.
    std::vector<uint32_t> sortingGrams_, sortingKeyEnds_;
    std::thread sorter_;
    std::string sorterError_;
    std::vector<uint32_t> postings_; // the chunk's entries (from chunkFirst_) sorted by slot
    std::vector<uint64_t> lengthHashes_;
    std::vector<int64_t> chunkBounds_; // where each chunk starts in the scratch file, then its end
    BufferedWriter* scratch_ = nullptr;
    int64_t chunkFirst_ = 0;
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
    settled.chunkGrams = std::clamp<int64_t>(settled.chunkGrams, 4 * maxKeyGrams, int64_t(1) << 30);
    std::string why;
    bool cancelled = false;
    int64_t grams = 0, bytes = 0;
    {
        Builder builder(index.get(), out.get(), scratch.get(), entries, settled, progress, cancel);
        why = builder.build(uint64_t(listStat.st_size));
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
