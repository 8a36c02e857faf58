// Matching a block of records against a pattern, 64 bytes at a time where it can.
#include "wordlist/pattern/block_match.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#include "wordlist/list/record_cutter.h"
#include "wordlist/list/record_key.h"
#include "wordlist/list/records.h"
#include "wordlist/pattern/block_bits.h"

using namespace block_bits;

namespace {

constexpr int recordBytes = int(recordLength);
constexpr int keyStart = int(wordStart);            // byte 15, 0-based
constexpr int keyEnd = int(wordStart + wordLength); // one past byte 45

bool isLower(uint8_t b) {
    return b >= 'a' && b <= 'z';
}

// How often a byte turns up in the word fields of a list (per 10,000 bytes): English letter
// frequencies, the padding spaces far above them, everything else rare.
int commonness(uint8_t b) {
    static constexpr int letters[26] = {817, 149, 278, 425, 1270, 223, 202, 609, 697,
                                        15,  77,  403, 241, 675,  751, 193, 10,  599,
                                        633, 906, 276, 98,  236,  15,  197, 7};
    if (isLower(b)) return letters[b - 'a'];
    if (b == ' ') return 100000;
    return 20;
}

} // namespace

BlockMatcher::BlockMatcher(const Pattern& pattern)
    : pattern_(pattern), fewestKeyBytes_(pattern.fewestKeyBytes()),
      mostKeyBytes_(pattern.mostKeyBytes()) {
    const std::string_view needle = pattern.needle();
    needleLength_ = int(needle.size());
    if (needle.empty() && pattern_.regex() && pattern_.regex()->matchesBlocks() &&
        pattern_.options().corpora.empty())
        keyBlockRegex_ = pattern_.regex();
    if (needle.empty() || needle.size() > size_t(keyEnd - keyStart)) return;
    // The two rarest bytes of the needle (the same one twice for a one-byte needle).
    std::vector<int> order(needle.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return commonness(uint8_t(needle[size_t(x)])) < commonness(uint8_t(needle[size_t(y)]));
    });
    containsOnly_ =
        pattern.asksOnlyForNeedle() &&
        std::all_of(needle.begin(), needle.end(), [](char c) { return c > ' ' && c < 0x7F; });
    exactCase_ = pattern.caseSensitive();
    for (int k = 0; k < 2; ++k) {
        const int at = order[std::min<size_t>(size_t(k), order.size() - 1)];
        const uint8_t b = uint8_t(needle[size_t(at)]);
        probe_.offset[k] = at;
        probe_.byte[k] = b;
        probe_.fold[k] = isLower(b) ? 0x20 : 0;
    }
}

void BlockMatcher::match(const char* records, int64_t count, EntryNumber firstEntry,
                         std::vector<EntryRun>& runs) {
    if (count <= 0) return;
    if (keyBlockRegex_) {
        keys_.clear();
        uint8_t key[32];
        for (int64_t r = 0; r < count; ++r)
            keys_.add(key, foldRecordKey(records + r * recordBytes, key).length);
        keyBlockRegex_->matchBlock(keys_, firstEntry, runs);
        return;
    }
    if (needleLength_ == 0) {
        for (int64_t r = 0; r < count; ++r)
            if (pattern_.matchesRecord(records + r * recordBytes))
                appendEntry(runs, firstEntry + r);
        return;
    }
    // A needle longer than the word field is in no key.
    if (needleLength_ > keyEnd - keyStart) return;

    const size_t groups =
        markCandidates(reinterpret_cast<const uint8_t*>(records), size_t(count) * recordBytes);

    int64_t lastRecord = -1;
    for (size_t g = 0; g <= groups; ++g) {
        for (uint64_t bits = candidates_[g]; bits != 0;) {
            const size_t i = g * 64 + size_t(std::countr_zero(bits));
            bits &= bits - 1;
            const int64_t r = int64_t(i / recordBytes);
            if (r <= lastRecord) continue;
            const int offset = int(i - size_t(r) * recordBytes);
            if (offset < keyStart || offset + needleLength_ > keyEnd) continue;
            if (containsOnly_) {
                // The needle where it fits in the word field is in the key: no key is formed.
                if (!needleAt(records + r * recordBytes + offset) ||
                    !pattern_.keepsCorpus(records + r * recordBytes))
                    continue;
                lastRecord = r;
                appendEntry(runs, firstEntry + r);
                // The record's other hits in this group are passed over at once.
                const size_t next = size_t(r + 1) * recordBytes - g * 64;
                bits = next >= 64 ? 0 : bits & ~uint64_t(0) << next;
                continue;
            }
            lastRecord = r;
            if (pattern_.matchesRecord(records + r * recordBytes))
                appendEntry(runs, firstEntry + r);
        }
    }
}

// Whether the needle stands at `at`, letters in either case unless the case counts (a probed
// needle of one or two bytes is there once both probes hit).
bool BlockMatcher::needleAt(const char* at) const {
    const std::string_view needle = pattern_.needle();
    if (exactCase_) return std::memcmp(at, needle.data(), needle.size()) == 0;
    if (needleLength_ <= 2) return true;
    for (int k = 0; k < needleLength_; ++k) {
        const uint8_t want = uint8_t(needle[size_t(k)]), have = uint8_t(at[k]);
        if ((isLower(want) ? have | 0x20 : have) != want) return false;
    }
    return true;
}

size_t BlockMatcher::markCandidates(const uint8_t* data, size_t size) {
    const size_t reach = size_t(std::max(probe_.offset[0], probe_.offset[1]));
    // Positions i with i + reach < size can be probed; the whole groups of them go to SIMD.
    const size_t probed = size > reach ? size - reach : 0;
    const size_t groups = probed / 64;
    candidates_.resize(groups + 1);
    markGroups(data, groups, probe_, candidates_.data());
    candidates_[groups] = markScalar(data, groups * 64, groups * 64, probed, probe_);
    return groups;
}

namespace {

// The bytes of the line starting at `start` that its record keeps: up to its LF (the next one
// at or after start, `end`, or -1 when none lies within a record's reach), its CR before the LF
// cut as the index build does.
int64_t recordedLength(const char* bytes, int64_t size, int64_t start, int64_t end) {
    const int64_t limit = std::min<int64_t>(size, start + recordBytes);
    int64_t length = recordBytes;
    if (end >= 0 && end < limit) {
        length = end - start;
        if (length > 0 && bytes[end - 1] == '\r') --length;
    } else if (limit < start + recordBytes) {
        // The last line of the list, without LF.
        length = limit - start;
        if (length > 0 && bytes[limit - 1] == '\r') --length;
    }
    return length;
}

} // namespace

int64_t BlockMatcher::matchLines(const char* bytes, size_t size, size_t blockBytes,
                                 std::vector<EntryRun>& runs) {
    using record_cutter::chunkBytes;
    // Bit q set where bytes[q] is an LF: a line starts at q + 1.
    const size_t chunks = (size + chunkBytes - 1) / chunkBytes;
    lineEnds_.resize(chunks + 1);
    markLineEnds(reinterpret_cast<const uint8_t*>(bytes), chunks, lineEnds_.data());
    if (size % chunkBytes != 0) lineEnds_[chunks - 1] &= (uint64_t(1) << (size % chunkBytes)) - 1;
    lineEnds_[chunks] = 0;
    const uint64_t* ends = lineEnds_.data();
    const int64_t lines = setBitsIn(ends, 0, int64_t(std::min(blockBytes, size)));
    if (lines == 0 || needleLength_ > keyEnd - keyStart) return lines;
    if (keyBlockRegex_) {
        matchKeysOfLines(bytes, size, blockBytes, runs);
        return lines;
    }
    if (needleLength_ == 0) {
        matchEveryLine(bytes, size, blockBytes, runs);
        return lines;
    }

    if (containsOnly_) {
        markCandidates(reinterpret_cast<const uint8_t*>(bytes), size);
        matchContainingLines(bytes, size, blockBytes, runs);
        return lines;
    }
    const size_t groups = markCandidates(reinterpret_cast<const uint8_t*>(bytes), size);

    int64_t lastStart = -1;
    int64_t counted = 0, countedTo = 0; // the LFs in [0, countedTo): lines before
    for (size_t g = 0; g <= groups; ++g) {
        for (uint64_t bits = candidates_[g]; bits != 0; bits &= bits - 1) {
            const int64_t i = int64_t(g * 64) + std::countr_zero(bits);
            // The needle begins at byte 15 to 45 of its line, so the LF before the line lies
            // 15 to 45 bytes before it; none there: not in a key, or a line of an earlier block.
            const int64_t lf = lastSetBit(ends, std::max<int64_t>(0, i - keyEnd), i);
            if (lf < 0) continue;
            const int64_t start = lf + 1;
            if (start == lastStart) continue;
            const int64_t offset = i - start;
            if (offset < keyStart || offset + needleLength_ > keyEnd) continue;
            if (lf >= int64_t(blockBytes)) continue; // the line starts after the block
            lastStart = start;
            const int64_t end =
                firstSetBit(ends, start, std::min<int64_t>(int64_t(size), start + recordBytes));
            const int64_t length = recordedLength(bytes, int64_t(size), start, end);
            char record[recordBytes];
            formRecord(std::string_view(bytes + start, size_t(length)), record);
            if (!pattern_.matchesRecord(record)) continue;
            counted += setBitsIn(ends, countedTo, lf);
            countedTo = lf;
            appendEntry(runs, counted);
        }
    }
    return lines;
}

void BlockMatcher::linesOf(const char* bytes, size_t size, const std::vector<EntryRun>& runs,
                           std::vector<LineSpan>& lines) const {
    lines.clear();
    const uint64_t* ends = lineEnds_.data();
    const int64_t words = int64_t((size + 63) / 64);
    // Line k starts after the k-th LF (0-based) and ends at the next one.
    int64_t k = 0;
    int64_t lf = nthSetBitFrom(ends, words, 0, 0);
    for (const EntryRun& run : runs) {
        if (lf < 0) return;
        lf = nthSetBitFrom(ends, words, lf, run.first - k);
        for (k = run.first; k <= run.last && lf >= 0; ++k) {
            const int64_t start = lf + 1;
            lf = nthSetBitFrom(ends, words, start, 0);
            lines.push_back({k, start, recordedLength(bytes, int64_t(size), start, lf)});
        }
    }
}

// The lines are walked in order, LF to LF, as matchEveryLine does; a line matches when a probe's
// hit stands where the needle fits in its word field (bytes 15 to 45), before its LF, and the
// needle's other bytes stand beside it (a needle of one or two bytes is all probed).
void BlockMatcher::matchContainingLines(const char* bytes, size_t size, size_t blockBytes,
                                        std::vector<EntryRun>& runs) {
    candidates_.push_back(0); // a line's bits may reach into the word after the last group
    const uint64_t* hits = candidates_.data();
    const uint64_t* ends = lineEnds_.data();
    const int64_t length = needleLength_;
    const bool probed = length <= 2 && !exactCase_;
    const auto lineMatches = [&](int64_t start, int64_t lf) {
        const int64_t from = start + keyStart;
        const int64_t to = std::min(start + keyEnd - length + 1, lf);
        if (to <= from || !pattern_.keepsCorpus(bytes + start)) return false;
        uint64_t m = bitsAt(hits, from, to - from);
        if (probed) return m != 0;
        for (; m != 0; m &= m - 1)
            if (needleAt(bytes + from + std::countr_zero(m))) return true;
        return false;
    };
    const int64_t words = int64_t((size + 63) / 64);
    int64_t ordinal = 0;
    int64_t start = -1; // the line being walked, its LF not yet met
    for (int64_t w = 0; w < words; ++w) {
        for (uint64_t bits = ends[w]; bits != 0; bits &= bits - 1) {
            const int64_t lf = w * 64 + std::countr_zero(bits);
            if (start >= 0) {
                if (lineMatches(start, lf)) appendEntry(runs, ordinal);
                ++ordinal;
            }
            if (lf >= int64_t(blockBytes)) return;
            start = lf + 1;
        }
    }
    // The block's last line has no LF within reach.
    if (start >= 0 && lineMatches(start, int64_t(size))) appendEntry(runs, ordinal);
}

// Without a needle every line is a candidate: the LFs are walked in order, each line ending at
// the next one.
void BlockMatcher::matchEveryLine(const char* bytes, size_t size, size_t blockBytes,
                                  std::vector<EntryRun>& runs) const {
    const uint64_t* ends = lineEnds_.data();
    const int64_t words = int64_t((size + 63) / 64);
    int64_t ordinal = 0;
    int64_t start = -1; // the line being walked, its LF not yet met
    for (int64_t w = 0; w < words; ++w) {
        for (uint64_t bits = ends[w]; bits != 0; bits &= bits - 1) {
            const int64_t lf = w * 64 + std::countr_zero(bits);
            if (start >= 0) {
                // Most lines of a scan for a length are let go here, without a call.
                if (lf - start >= recordBytes) {
                    matchLine(bytes, int64_t(size), start, lf, ordinal, runs);
                } else {
                    int64_t length = lf - start;
                    if (length > 0 && bytes[lf - 1] == '\r') --length;
                    if (!cannotMatch(bytes + start, length))
                        matchRecord(bytes + start, length, ordinal, runs);
                }
                ++ordinal;
            }
            if (lf >= int64_t(blockBytes)) return;
            start = lf + 1;
        }
    }
    // The block's last line has no LF within reach.
    if (start >= 0) matchLine(bytes, int64_t(size), start, -1, ordinal, runs);
}

void BlockMatcher::matchKeysOfLines(const char* bytes, size_t size, size_t blockBytes,
                                    std::vector<EntryRun>& runs) {
    keys_.clear();
    const uint64_t* ends = lineEnds_.data();
    const int64_t words = int64_t((size + 63) / 64);
    // The word field of the line's record: its bytes 15 to 45, those of the line it has.
    const auto addLine = [&](int64_t start, int64_t lf) {
        const int64_t length = recordedLength(bytes, int64_t(size), start, lf);
        const int64_t end = std::min<int64_t>(length, keyEnd);
        keys_.addField(bytes + start + keyStart, size_t(std::max<int64_t>(0, end - keyStart)));
    };
    int64_t start = -1; // the line being walked, its LF not yet met
    for (int64_t w = 0; w < words; ++w) {
        for (uint64_t bits = ends[w]; bits != 0; bits &= bits - 1) {
            const int64_t lf = w * 64 + std::countr_zero(bits);
            if (start >= 0) addLine(start, lf);
            if (lf >= int64_t(blockBytes)) {
                start = -1;
                w = words; // the block's lines are all gathered
                break;
            }
            start = lf + 1;
        }
    }
    // The block's last line has no LF within reach.
    if (start >= 0) addLine(start, -1);
    keyBlockRegex_->matchBlock(keys_, 0, runs);
}

// A line that fits its record holds its whole key: one that is too short, or too long for a
// pattern without '*' (an ASCII key has one byte a character), cannot match, and most lines
// are let go here without their key being folded.
inline bool BlockMatcher::cannotMatch(const char* line, int64_t length) const {
    if (length > keyEnd) return false;
    const char* field = line + keyStart;
    int64_t k = std::max<int64_t>(0, length - keyStart);
    while (k > 0 && field[k - 1] == ' ')
        --k;
    if (k < fewestKeyBytes_ || k > mostKeyBytes_) return true;
    return k > fewestKeyBytes_ && mostKeyBytes_ != std::numeric_limits<int>::max() &&
           asciiBytes(field, k);
}

void BlockMatcher::matchLine(const char* bytes, int64_t size, int64_t start, int64_t end,
                             int64_t ordinal, std::vector<EntryRun>& runs) const {
    const int64_t length = recordedLength(bytes, size, start, end);
    if (!cannotMatch(bytes + start, length)) matchRecord(bytes + start, length, ordinal, runs);
}

void BlockMatcher::matchRecord(const char* line, int64_t length, int64_t ordinal,
                               std::vector<EntryRun>& runs) const {
    char record[recordBytes];
    formRecord(std::string_view(line, size_t(length)), record);
    if (pattern_.matchesRecord(record)) appendEntry(runs, ordinal);
}
