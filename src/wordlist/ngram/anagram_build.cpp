// The anagram stage of the n-gram build: keys noted by their letters' hash, then merged into
// buckets.
#include "wordlist/ngram/anagram_build.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <queue>

#include "fileio/posix_file.h"
#include "wordlist/ngram/anagram_format.h"
#include "wordlist/ngram/ngram_build_chunks.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"

namespace ngram::building {

using Item = AnagramCollector::Item;

// At least 16 items are held before a spill. With a limit of 1000000 but 5000 entries, room is
// taken for 5000.
AnagramCollector::AnagramCollector(int scratchFd, Reserve reserve, int64_t heldItems,
                                   int64_t entries)
    : scratchFd_(scratchFd), reserve_(std::move(reserve)),
      heldItems_(size_t(std::max<int64_t>(heldItems, 16))) {
    // Room for what the part may hold at once, taken once: no copy as it grows.
    held_.reserve(std::min(heldItems_, size_t(std::max<int64_t>(entries, 1))));
}

// Notes one key under a hash that ignores the order of its letters: the letter hashes are added
// up, so "listen" and "silent" get the same sum, and the letter count is mixed in at the end. Keys
// have to come in entry order, which the stable sort relies on. Returns an empty string, or the
// error text of a failed spill.
std::string AnagramCollector::add(const uint8_t* key, int length, bool ascii, int64_t entry) {
    // Each ASCII byte's hash looked up, not mixed again: most keys are ASCII.
    static const auto asciiHashes = [] {
        std::array<uint64_t, 128> hashes{};
        for (anagram::Letter l = 0; l < 128; ++l)
            hashes[l] = anagram::letterHash(l);
        return hashes;
    }();
    uint64_t sum = 0;
    int count = length;
    if (ascii) {
        uint64_t seen[2] = {};
        for (int i = 0; i < length; ++i) {
            const uint8_t b = key[i] & 0x7F;
            sum += asciiHashes[b];
            // One bit for each ASCII value in two words: 'a' is 97, so it sets bit 33 of word 1.
            seen[b >> 6] |= uint64_t(1) << (b & 63);
        }
        asciiLetters[0] |= seen[0];
        asciiLetters[1] |= seen[1];
    } else {
        anagram::Letter letters[anagram::maxLetters];
        // Here the number of letters can differ from the number of bytes, so the count comes from
        // the decoder.
        count = anagram::lettersOfKey(key, length, ascii, letters);
        for (int i = 0; i < count; ++i) {
            const anagram::Letter l = letters[i];
            sum += anagram::letterHash(l);
            if (l < 128)
                asciiLetters[l >> 6] |= uint64_t(1) << (l & 63);
            else
                otherLetters.insert(l);
        }
    }
    const uint64_t hash = anagram::lettersHashOfSum(sum, count);
    // The top 32 bits sort the item and choose its bucket; the lowest 8 are kept beside them to be
    // stored with the entry. A hash of 0x123456789ABCDEF0 gives 0x12345678 and 0xF0.
    held_.push_back({uint32_t(hash >> 32), uint32_t(hash & 0xFF), entry});
    ++keys_;
    if (held_.size() >= heldItems_) return spill();
    return {};
}

namespace {

// Sorts items that came in entry order by hash, and so by hash and entry: a stable radix sort,
// eight bits a pass, through a buffer of the same size (kept from one sort to the next).
void sortByHash(std::vector<Item>& items, std::vector<Item>& other) {
    other.resize(items.size());
    // The lowest byte goes first. Each pass keeps the order of the one before among equal bytes,
    // so after four passes the whole hash is in order.
    for (int shift = 0; shift < 32; shift += 8) {
        size_t counts[257] = {};
        for (const Item& item : items)
            ++counts[(item.hash >> shift & 0xFF) + 1];
        // Counts were noted one place up, so the sums give each byte's first position: for bytes
        // 2, 0, 2 byte 0 starts at 0 and byte 2 at 1.
        for (int b = 1; b <= 256; ++b)
            counts[b] += counts[b - 1];
        for (const Item& item : items)
            other[counts[item.hash >> shift & 0xFF]++] = item;
        // Swapped after each pass, so the sorted items end up in `items`.
        items.swap(other);
    }
}

} // namespace

// Writes the held items as one sorted run at the place `reserve_` gives, and notes its byte range
// for the merge. The items go out as they lie in memory, the form ItemRun reads back. Clearing
// keeps the vector's room for the next run.
std::string AnagramCollector::spill() {
    sortByHash(held_, sorting_);
    const int64_t bytes = int64_t(held_.size() * sizeof(Item));
    const int64_t at = reserve_(bytes);
    if (!writeFully(scratchFd_, reinterpret_cast<const char*>(held_.data()), size_t(bytes), at))
        return "writing the scratch file failed: " + systemError();
    runs_.push_back({at, at + bytes});
    held_.clear();
    return {};
}

// Sorts the items never spilled and leaves them in memory. It must come after the last add() and
// before writeAnagramSection(), which merges them as a sorted run.
void AnagramCollector::finish() {
    sortByHash(held_, sorting_);
}

namespace {

// A sorted run of items, from the scratch file or from memory, read in order.
class ItemRun {
  public:
    ItemRun(int fd, int64_t from, int64_t to) : fd_(fd), at_(from), end_(to) {}
    // Points into the vector without copying, so `held` must outlive the run and stay unchanged.
    explicit ItemRun(const std::vector<Item>& held)
        : fd_(-1), memory_(held.data()), memoryEnd_(held.data() + held.size()) {}
    // The next item; false at the end, or with `failed` set when it cannot be read.
    bool next(Item& item) {
        if (fd_ < 0) {
            if (memory_ == memoryEnd_) return false;
            item = *memory_++;
            return true;
        }
        if (used_ == buffer_.size()) {
            if (at_ >= end_) return false;
            // Up to 4096 items are read at a time. A run is a whole number of items, so the
            // division below leaves no remainder.
            const int64_t want = std::min<int64_t>(end_ - at_, int64_t(4096 * sizeof(Item)));
            buffer_.resize(size_t(want) / sizeof(Item));
            // A short read is a failure too, since the noted range was written in full.
            if (readFully(fd_, reinterpret_cast<char*>(buffer_.data()), size_t(want), at_) !=
                want) {
                failed = true;
                return false;
            }
            at_ += want;
            used_ = 0;
        }
        item = buffer_[used_++];
        return true;
    }
    bool failed = false;

  private:
    int fd_;
    int64_t at_ = 0, end_ = 0;
    std::vector<Item> buffer_;
    size_t used_ = 0;
    const Item* memory_ = nullptr;
    const Item* memoryEnd_ = nullptr;
};

// About two keys a bucket: a bucket is one varint when empty, and a lookup meets few keys.
uint32_t bucketBitsFor(int64_t keys) {
    // Half the keys, rounded up to a power of two: 10 keys give 5, then 8 buckets, so 3 bits. No
    // keys give one bucket and 0 bits.
    const uint64_t buckets = std::bit_ceil(uint64_t(std::max<int64_t>(1, (keys + 1) / 2)));
    return std::min<uint32_t>(mostBucketBits, uint32_t(std::countr_zero(buckets)));
}

} // namespace

// Writes header, alphabet, group table and buckets one behind the other from `offset`. The buckets
// are written first, because the table needs their offsets and hashes and the header needs their
// total size. Returns an empty string on success, otherwise the reason; `bytes` is set only on
// success.
std::string writeAnagramSection(int outFd, int64_t offset,
                                const std::vector<const AnagramCollector*>& parts, int scratchFd,
                                const std::atomic<bool>* cancel, int64_t& bytes) {
    AnagramHeader header{};
    std::memcpy(header.magic, anagramMagic, sizeof anagramMagic);
    std::vector<anagram::Letter> alphabet;
    for (anagram::Letter l = 0; l < 128; ++l)
        for (const AnagramCollector* part : parts)
            if (part->asciiLetters[l >> 6] >> (l & 63) & 1) {
                alphabet.push_back(l);
                break;
            }
    {
        // The set drops letters that several parts share. It has no order, so the letters are
        // sorted behind the ASCII ones, which are all smaller, and the whole alphabet ascends.
        std::unordered_set<anagram::Letter> others;
        for (const AnagramCollector* part : parts)
            others.insert(part->otherLetters.begin(), part->otherLetters.end());
        const size_t ascii = alphabet.size();
        alphabet.insert(alphabet.end(), others.begin(), others.end());
        std::sort(alphabet.begin() + int64_t(ascii), alphabet.end());
    }
    for (const AnagramCollector* part : parts)
        header.keyCount += uint64_t(part->keys());
    header.bucketBits = bucketBitsFor(int64_t(header.keyCount));
    const int64_t buckets = int64_t(1) << header.bucketBits;
    header.groupCount = uint64_t((buckets + bucketsPerGroup - 1) / bucketsPerGroup);
    header.alphabetCount = uint32_t(alphabet.size());
    header.alphabetOffset = uint64_t(offset) + sizeof header;
    header.groupsOffset = header.alphabetOffset + alphabet.size() * sizeof(anagram::Letter);
    header.bucketsOffset = header.groupsOffset + header.groupCount * sizeof(AnagramGroup);

    // Every part's runs merged by hash and entry.
    std::vector<std::unique_ptr<ItemRun>> runs;
    for (const AnagramCollector* part : parts) {
        for (const auto& [from, to] : part->runs())
            runs.push_back(std::make_unique<ItemRun>(scratchFd, from, to));
        runs.push_back(std::make_unique<ItemRun>(part->held()));
    }
    using Head = std::pair<Item, size_t>;
    // std::priority_queue puts the largest item on top; the reversed comparison makes that the
    // smallest.
    const auto later = [](const Head& a, const Head& b) { return b.first < a.first; };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> queue(later);
    // Keeps at most one item of each run in the queue. A run at its end simply drops out; false
    // means a failed read.
    const auto advance = [&](size_t r) {
        Item item;
        if (runs[r]->next(item)) queue.push({item, r});
        return !runs[r]->failed;
    };
    for (size_t r = 0; r < runs.size(); ++r)
        if (!advance(r)) return "reading the scratch file failed: " + systemError();

    std::vector<AnagramGroup> groups(size_t(header.groupCount));
    BufferedWriter out(outFd, int64_t(header.bucketsOffset));
    std::vector<Item> bucket;
    std::vector<uint8_t> encoded; // one group's buckets
    // The bucket is the top bits of the hash, so items sorted by hash reach their buckets in
    // ascending order. With 3 bits the shift is 29, and 0xA0000000 falls in bucket 5.
    const int shift = 32 - int(header.bucketBits);
    const auto bucketOf = [&](const Item& item) {
        // Zero bits would mean shifting a 32-bit value by 32, which is undefined, hence the
        // separate case.
        return header.bucketBits == 0 ? int64_t(0) : int64_t(item.hash >> shift);
    };
    for (int64_t g = 0; g < int64_t(header.groupCount); ++g) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return "cancelled";
        AnagramGroup& group = groups[size_t(g)];
        group.offset = uint64_t(out.offset());
        encoded.clear();
        const int64_t end = std::min(buckets, (g + 1) * bucketsPerGroup);
        for (int64_t b = g * bucketsPerGroup; b < end; ++b) {
            bucket.clear();
            while (!queue.empty() && bucketOf(queue.top().first) == b) {
                const size_t r = queue.top().second;
                bucket.push_back(queue.top().first);
                queue.pop();
                if (!advance(r)) return "reading the scratch file failed: " + systemError();
            }
            // A bucket can mix several hashes, so its entries may be out of order after the merge;
            // the differences stored below need them ascending.
            std::sort(bucket.begin(), bucket.end(),
                      [](const Item& x, const Item& y) { return x.entry < y.entry; });
            putVarint(encoded, bucket.size());
            // Starting at -1 makes the first difference the entry plus one: entries 4 and 9 are
            // stored as 5 and 5.
            int64_t previous = -1;
            for (const Item& item : bucket) {
                encoded.push_back(uint8_t(item.low));
                putVarint(encoded, uint64_t(item.entry - previous));
                previous = item.entry;
            }
            group.keys += uint32_t(bucket.size());
        }
        out.write(encoded.data(), encoded.size());
        // Covers this group's encoded bytes alone, so one group can be checked without reading the
        // others.
        group.hash = uint32_t(hashBytes(encoded.data(), encoded.size()));
    }
    // An item whose bucket was already passed is never taken out, so leftovers show that a run was
    // not sorted.
    if (!queue.empty()) return "the anagram runs are out of order";
    if (!out.flush()) return "writing failed: " + systemError();
    header.bucketsBytes = uint64_t(out.offset()) - header.bucketsOffset;
    header.alphabetHash = hashBytes(alphabet.data(), alphabet.size() * sizeof(anagram::Letter));
    header.groupsHash = hashBytes(groups.data(), groups.size() * sizeof(AnagramGroup));
    // Computed last, as it covers every field placed before it, the other two hashes among them.
    header.headerHash = hashBytes(&header, offsetof(AnagramHeader, headerHash));
    if (!writeFully(outFd, reinterpret_cast<const char*>(alphabet.data()),
                    alphabet.size() * sizeof(anagram::Letter), int64_t(header.alphabetOffset)) ||
        !writeFully(outFd, reinterpret_cast<const char*>(groups.data()),
                    groups.size() * sizeof(AnagramGroup), int64_t(header.groupsOffset)) ||
        !writeFully(outFd, reinterpret_cast<const char*>(&header), sizeof header, offset))
        return "writing failed: " + systemError();
    bytes = int64_t(header.bucketsOffset + header.bucketsBytes) - offset;
    return {};
}

} // namespace ngram::building
