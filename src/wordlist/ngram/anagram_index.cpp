// Reading the anagram section: its tables at opening, a group of buckets a lookup.
#include "wordlist/ngram/anagram_index.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

#include "fileio/posix_file.h"
#include "wordlist/ngram/ngram_codec.h"

using namespace ngram;

namespace {

// A read that comes up short fails like an unreadable one. The table is sized before the read, so
// `count` has to be checked against the section's layout first.
template <typename T> bool readTable(int fd, std::vector<T>& table, uint64_t count, uint64_t at) {
    table.resize(size_t(count));
    const int64_t bytes = int64_t(count * sizeof(T));
    return readFully(fd, reinterpret_cast<char*>(table.data()), size_t(bytes), int64_t(at)) ==
           bytes;
}

} // namespace

// Each check clears the way for the next: the header's hash before its fields are used, the layout
// before its counts size the tables, the tables' hashes before their offsets are followed. The
// pointer to `index` is kept for later lookups, so `index` must outlive this object.
bool AnagramIndex::open(NgramIndex& index) {
    index_ = &index;
    const NgramHeader& n = index.header();
    const int fd = index.fd();
    if (readFully(fd, reinterpret_cast<char*>(&header_), sizeof header_,
                  int64_t(n.anagramOffset)) != int64_t(sizeof header_))
        return index.damaged("its anagram section cannot be read: " + systemError());
    const AnagramHeader& h = header_;
    if (std::memcmp(h.magic, anagramMagic, sizeof anagramMagic) != 0 ||
        h.headerHash != hashBytes(&h, offsetof(AnagramHeader, headerHash)))
        return index.damaged("its anagram section's header does not agree with its checksum");
    const uint64_t end = n.anagramOffset + n.anagramBytes;
    // Worked out before `bucketBits` has been checked, so it is capped here: a shift by 64 or more
    // would be undefined.
    const uint64_t buckets = uint64_t(1) << std::min(h.bucketBits, mostBucketBits);
    // The parts must lie back to back, the last one ending where the section ends. The number of
    // groups is rounded up: 10 bits give 1024 buckets in 4 groups, 3 bits give 8 buckets in 1
    // group.
    const bool laidOut =
        h.bucketBits <= mostBucketBits && h.keyCount <= n.entryCount &&
        h.groupCount == (buckets + bucketsPerGroup - 1) / bucketsPerGroup &&
        h.alphabetOffset == n.anagramOffset + sizeof(AnagramHeader) &&
        h.groupsOffset == h.alphabetOffset + uint64_t(h.alphabetCount) * sizeof(anagram::Letter) &&
        h.bucketsOffset == h.groupsOffset + h.groupCount * sizeof(AnagramGroup) &&
        h.bucketsOffset + h.bucketsBytes == end;
    if (!laidOut) return index.damaged("its anagram section's parts do not fit together");
    if (!readTable(fd, alphabet_, h.alphabetCount, h.alphabetOffset) ||
        !readTable(fd, groups_, h.groupCount, h.groupsOffset))
        return index.damaged("its anagram section cannot be read: " + systemError());
    if (hashBytes(alphabet_.data(), alphabet_.size() * sizeof(anagram::Letter)) != h.alphabetHash ||
        hashBytes(groups_.data(), groups_.size() * sizeof(AnagramGroup)) != h.groupsHash)
        return index.damaged("its anagram tables do not agree with their checksum");
    // `at` is the lowest offset the next group may have. Offsets that never go down keep the sizes
    // `candidates` takes from neighbouring groups from going below zero.
    uint64_t keys = 0, at = h.bucketsOffset;
    for (const AnagramGroup& g : groups_) {
        if (g.offset < at || g.offset > end) return index.damaged("its anagram groups overlap");
        at = g.offset;
        keys += g.keys;
    }
    if (keys != h.keyCount || (!groups_.empty() && groups_[0].offset != h.bucketsOffset))
        return index.damaged("its anagram groups do not add up");
    return true;
}

// Takes its own copy of the hashes because it sorts them: a bucket is a hash's top bits, so the
// hashes of one group then stand together and a group is read once however many of them fall in
// it. When it gives false, `entries` may already hold finds from earlier buckets.
bool AnagramIndex::candidates(std::vector<uint64_t> hashes, std::vector<int64_t>& entries) {
    entries.clear();
    const int shift = 64 - int(header_.bucketBits);
    // With 10 bits the shift is 54: hash 0xC000000000000000 falls in bucket 768, so in group 3. No
    // bits at all would mean a shift by 64, which is undefined, hence the case of its own.
    const auto bucketOf = [&](uint64_t hash) {
        return header_.bucketBits == 0 ? int64_t(0) : int64_t(hash >> shift);
    };
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    const int fd = index_->fd();
    const uint64_t end = header_.bucketsOffset + header_.bucketsBytes;
    const auto groupEnd = [&](size_t g) {
        return g + 1 < groups_.size() ? groups_[g + 1].offset : end;
    };
    // The groups to be read asked for at once: from a cold disk they come together.
    if (hashes.size() > 1)
        for (size_t i = 0; i < hashes.size(); ++i) {
            const size_t g = size_t(bucketOf(hashes[i]) / bucketsPerGroup);
            // Hashes of the same group are neighbours, so comparing with the one before asks for
            // each group once.
            if (i == 0 || g != size_t(bucketOf(hashes[i - 1]) / bucketsPerGroup))
                ::posix_fadvise(fd, int64_t(groups_[g].offset),
                                int64_t(groupEnd(g) - groups_[g].offset), POSIX_FADV_WILLNEED);
        }
    std::vector<uint8_t> bytes;
    const int64_t entryCount = index_->entryCount();
    for (size_t i = 0; i < hashes.size();) {
        const size_t g = size_t(bucketOf(hashes[i]) / bucketsPerGroup);
        size_t last = i; // hashes [i, last) fall in group g
        while (last < hashes.size() && size_t(bucketOf(hashes[last]) / bucketsPerGroup) == g)
            ++last;
        const AnagramGroup& group = groups_[g];
        bytes.resize(size_t(groupEnd(g) - group.offset));
        if (readFully(fd, reinterpret_cast<char*>(bytes.data()), bytes.size(),
                      int64_t(group.offset)) != int64_t(bytes.size()))
            return index_->damaged("its anagram section cannot be read: " + systemError());
        // The table keeps 32 bits of the hash, so only the low half is compared, and before
        // anything in the group is decoded.
        if (uint32_t(hashBytes(bytes.data(), bytes.size())) != group.hash)
            return index_->damaged("a group of its anagram buckets does not agree with its "
                                   "checksum");
        const uint8_t* p = bytes.data();
        const uint8_t* const stop = bytes.data() + bytes.size();
        const int64_t first = int64_t(g) * bucketsPerGroup;
        // A section of fewer than 256 buckets has a short group: with 3 bits it stops at bucket 8.
        const int64_t lastBucket =
            std::min<int64_t>(first + bucketsPerGroup, int64_t(1) << header_.bucketBits);
        size_t want = i;
        uint64_t keys = 0;
        // Buckets have no offsets of their own, so the whole group is decoded from its first
        // bucket, wanted or not.
        for (int64_t b = first; b < lastBucket; ++b) {
            uint64_t count;
            if (!(p = getVarint(p, stop, count)) || count > group.keys)
                return index_->damaged("a group of its anagram buckets is out of shape");
            keys += count;
            // Stops at the first hash not before bucket `b` and stays there for the bucket's keys,
            // as several hashes may share it.
            while (want < last && bucketOf(hashes[want]) < b)
                ++want;
            int64_t previous = -1;
            for (uint64_t k = 0; k < count; ++k) {
                uint64_t gap;
                if (p == stop) return index_->damaged("a group of its anagram buckets is cut");
                const uint8_t low = *p++;
                // A gap of 0 would repeat an entry, and the upper limit keeps the ordinal inside
                // the list: with 10 entries and `previous` at 4, a gap may be 5 at most, giving
                // entry 9.
                if (!(p = getVarint(p, stop, gap)) || gap == 0 ||
                    gap > uint64_t(entryCount - 1 - previous))
                    return index_->damaged("a group of its anagram buckets is out of shape");
                // Moves on even when the low byte matches no hash, because the next gap counts
                // from this key.
                previous += int64_t(gap);
                for (size_t w = want; w < last && bucketOf(hashes[w]) == b; ++w)
                    if (uint8_t(hashes[w]) == low) {
                        entries.push_back(previous);
                        // Two hashes may share both bucket and low byte; one match is enough to
                        // give the entry.
                        break;
                    }
            }
        }
        // The buckets must use up the group's bytes exactly and hold as many keys as the table
        // says.
        if (p != stop || keys != group.keys)
            return index_->damaged("a group of its anagram buckets is out of shape");
        i = last;
    }
    // Entries increase within a bucket but not from one bucket to the next.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return true;
}

bool AnagramIndex::checkEveryGroup() {
    // A hash in each group's first bucket makes the lookup read it.
    std::vector<uint64_t> hashes;
    for (uint64_t g = 0; g < groups_.size(); ++g)
        hashes.push_back(header_.bucketBits == 0
                             ? 0
                             : (g * uint64_t(bucketsPerGroup)) << (64 - header_.bucketBits));
    std::vector<int64_t> entries;
    return candidates(std::move(hashes), entries);
}
