// posting_codec_vs_roaring NGRAMS: the n-gram index's posting lists in its own codec against
// CRoaring (run-optimised, portable serialisation), on the lists of a built index: total size, and
// the time to intersect the lists of a few patterns' grams from bytes in memory (warm), median of
// 15 rounds. The index's codec is what the program uses; this is the measurement behind it.
#include <roaring/roaring.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/ngram/ngram_codec.h"
#include "wordlist/ngram/ngram_format.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/ngram_query.h"
#include "wordlist/pattern/pattern.h"

using namespace ngram;

namespace {

using Clock = std::chrono::steady_clock;

// Expands a list's bytes into separate values. A token stands for the run t.first to t.first +
// t.extra, and getToken is given the last value before it, -1 at the start. With first 5 and extra
// 2 the output is 5, 6, 7, and previous becomes 7 for the next token. A null from getToken ends
// the loop with what was decoded so far.
std::vector<uint32_t> decodeAll(const uint8_t* p, const uint8_t* end) {
    std::vector<uint32_t> out;
    int64_t previous = -1;
    PostingToken t;
    while (p < end && (p = getToken(p, end, previous, t))) {
        // The counter is 64 bits wide so that a run ending at the largest uint32_t still ends the
        // loop.
        for (int64_t v = t.first; v <= t.first + t.extra; ++v)
            out.push_back(uint32_t(v));
        previous = t.first + t.extra;
    }
    return out;
}

// Leapfrog over decoded-on-the-fly lists held in memory, as the query does from the file.
struct MemoryCursor {
    const uint8_t *p, *end;
    // value is the current posting and left the number of consecutive ones still to come in its
    // run; value means a match candidate only while done is false.
    int64_t value = -1, left = 0;
    bool done = false;
    void decode() {
        PostingToken t;
        // value doubles as the previous posting for getToken, so it must stand on the last value
        // of the old run here: next() comes only when left is 0, and seek() first adds left.
        if (p >= end || !(p = getToken(p, end, value, t))) {
            done = true;
            return;
        }
        value = t.first;
        left = t.extra;
    }
    void next() {
        if (left > 0) {
            ++value;
            --left;
        } else {
            decode();
        }
    }
    // Moves forward to the first value not below target and never back; a cursor already there
    // stays put. In the run 10 to 15, standing on 10, a target of 13 gives value 13 and left 2
    // without decoding. A target of 20 steps to 15, then decodes the next token from there.
    void seek(int64_t target) {
        while (!done && value < target) {
            if (left > 0 && value + left >= target) {
                left -= target - value;
                value = target;
                return;
            }
            value += left;
            left = 0;
            decode();
        }
    }
};

// Counts the values common to all lists, of which there must be at least one, since c[0] leads.
// The cursors point into the callers' bytes and copy nothing.
int64_t intersectOwn(const std::vector<std::vector<uint8_t>>& lists) {
    std::vector<MemoryCursor> c;
    for (const auto& l : lists) {
        c.push_back({l.data(), l.data() + l.size()});
        // A first decode puts the cursor on its first posting; an empty list becomes done at once.
        c.back().decode();
    }
    int64_t found = 0;
    while (!c[0].done) {
        const int64_t v = c[0].value;
        // further stays v while the other lists hold v too. The first that lands beyond it ends
        // the inner loop, and the leader jumps there: with 3, 8, 9 against 8, 9, the leader's 3
        // gives further 8, and 8 is then tested as a candidate itself.
        int64_t further = v;
        for (size_t i = 1; i < c.size() && further == v; ++i) {
            c[i].seek(v);
            further = c[i].done ? INT64_MAX : c[i].value;
        }
        // An exhausted list can share no more values, so the whole intersection is over.
        if (further == INT64_MAX) break;
        if (further == v) {
            ++found;
            c[0].next();
        } else {
            c[0].seek(further);
        }
    }
    return found;
}

// Deserialising is part of the timed work, as decoding the tokens is in intersectOwn.
int64_t intersectRoaring(const std::vector<std::vector<char>>& lists) {
    std::vector<roaring_bitmap_t*> b;
    for (const auto& l : lists)
        b.push_back(roaring_bitmap_portable_deserialize(l.data()));
    // The in-place intersection overwrites its left side, so it works on a copy and every bitmap
    // in b is freed separately.
    roaring_bitmap_t* acc = roaring_bitmap_copy(b[0]);
    for (size_t i = 1; i < b.size(); ++i)
        roaring_bitmap_and_inplace(acc, b[i]);
    const int64_t found = int64_t(roaring_bitmap_get_cardinality(acc));
    roaring_bitmap_free(acc);
    for (roaring_bitmap_t* x : b)
        roaring_bitmap_free(x);
    return found;
}

template <class F> double medianMicros(F&& f, int64_t& result) {
    std::vector<double> t;
    for (int r = 0; r < 15; ++r) {
        const auto start = Clock::now();
        result = f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    // With 15 sorted rounds this is t[7], the middle one; result keeps the value of the last
    // round.
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: posting_codec_vs_roaring NGRAMS\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    NgramHeader h;
    if (fd < 0 || readFully(fd, reinterpret_cast<char*>(&h), sizeof h, 0) != int64_t(sizeof h)) {
        std::perror(argv[1]);
        return 1;
    }
    // The header gives the number of directory entries and where they start; they are read
    // straight into the structs, so the file's layout must be that of NgramDirectoryEntry.
    std::vector<NgramDirectoryEntry> dir(h.gramCount);
    readFully(fd, reinterpret_cast<char*>(dir.data()), dir.size() * sizeof(NgramDirectoryEntry),
              int64_t(h.directoryOffset));

    // Sizes over every stored list.
    uint64_t own = 0, roaring = 0, lists = 0, postings = 0;
    std::vector<uint8_t> bytes;
    const auto listBytes = [&](const NgramDirectoryEntry& e) {
        std::vector<uint8_t> b(e.bytes);
        readFully(fd, reinterpret_cast<char*>(b.data()), b.size(), int64_t(e.offset));
        return b;
    };
    const auto toRoaring = [](const std::vector<uint32_t>& values) {
        roaring_bitmap_t* r = roaring_bitmap_of_ptr(values.size(), values.data());
        // Run optimisation has to come before the size is asked for, because it can change the
        // containers and so the serialised length.
        roaring_bitmap_run_optimize(r);
        std::vector<char> out(roaring_bitmap_portable_size_in_bytes(r));
        roaring_bitmap_portable_serialize(r, out.data());
        roaring_bitmap_free(r);
        return out;
    };
    const auto started = Clock::now();
    for (const NgramDirectoryEntry& e : dir) {
        // Grams with commonFlag are left out of the totals here and of the intersections below.
        if (e.flags & commonFlag) continue;
        bytes = listBytes(e);
        const std::vector<uint32_t> values = decodeAll(bytes.data(), bytes.data() + bytes.size());
        own += bytes.size();
        roaring += toRoaring(values).size();
        ++lists;
        postings += values.size();
    }
    std::printf("entries %llu, stored lists %llu, postings %llu (%.1f s to compare)\n",
                (unsigned long long)h.entryCount, (unsigned long long)lists,
                (unsigned long long)postings,
                std::chrono::duration<double>(Clock::now() - started).count());
    std::printf("own codec: %llu bytes (%.2f a posting, %.2f an entry)\n", (unsigned long long)own,
                double(own) / double(postings), double(own) / double(h.entryCount));
    std::printf("CRoaring:  %llu bytes (%.2f a posting, %.2f an entry), %.2fx own\n",
                (unsigned long long)roaring, double(roaring) / double(postings),
                double(roaring) / double(h.entryCount), double(roaring) / double(own));

    // Intersections of the stored lists of a few patterns' grams.
    std::printf("\n%-10s %6s %12s %12s %12s %10s\n", "pattern", "lists", "candidates", "own us",
                "roaring us", "ratio");
    for (const char* text : {"*qx*", "*ab#c*", "*zzy*", "*ique", "*tion*", "*ing", "*que*",
                             "*ment*", "*ation*", "*er#s*"}) {
        const NgramPlan plan = planNgramQuery(Pattern(text));
        std::vector<std::vector<uint8_t>> ownLists;
        std::vector<std::vector<char>> roaringLists;
        for (uint32_t code : plan.codes) {
            // The binary search relies on the directory being in ascending order of code.
            auto it = std::lower_bound(
                dir.begin(), dir.end(), code,
                [](const NgramDirectoryEntry& e, uint32_t c) { return e.code < c; });
            if (it == dir.end() || it->code != code || (it->flags & commonFlag)) continue;
            ownLists.push_back(listBytes(*it));
            roaringLists.push_back(toRoaring(decodeAll(
                ownLists.back().data(), ownLists.back().data() + ownLists.back().size())));
        }
        if (ownLists.empty()) {
            std::printf("%-10s %6s\n", text, "none");
            continue;
        }
        // The query's own order: the smallest list leads.
        std::vector<size_t> order(ownLists.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Size means encoded bytes, not postings: lists of 900, 40 and 300 bytes give the order 1,
        // 2, 0. Both codecs get their lists in this same order.
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return ownLists[a].size() < ownLists[b].size(); });
        std::vector<std::vector<uint8_t>> o;
        std::vector<std::vector<char>> r;
        for (size_t i : order) {
            o.push_back(ownLists[i]);
            r.push_back(roaringLists[i]);
        }
        int64_t a = 0, b = 0;
        const double ownUs = medianMicros([&] { return intersectOwn(o); }, a);
        const double roaringUs = medianMicros([&] { return intersectRoaring(r); }, b);
        // A ratio above 1 means the own codec was faster; differing counts from the two
        // intersections are marked on the row.
        std::printf("%-10s %6zu %12lld %12.1f %12.1f %10.2f%s\n", text, o.size(), (long long)a,
                    ownUs, roaringUs, roaringUs / ownUs, a == b ? "" : "  MISMATCH");
    }
    ::close(fd);
    return 0;
}
