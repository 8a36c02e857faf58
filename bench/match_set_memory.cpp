// match_set_memory [ENTRIES=1000000000]: the memory the set of matches takes over a list of
// that many entries for the spreads of matches that make it largest (every other entry, one
// match every 257 entries: just too spread for a chunk to be dropped, ...), and the peak
// resident size of the whole process after all of them.
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "wordlist/pattern/match_set.h"

int main(int argc, char** argv) {
    const EntryNumber entries = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1'000'000'000;
    struct Spread {
        const char* name;
        int64_t every, length;
    } spreads[] = {
        {"every entry", 1, 1},
        {"every other entry", 2, 1},
        {"1 in 3", 3, 1},
        {"1 in 257", 257, 1},
        {"1 in 300", 300, 1},
        {"1 in 1000", 1000, 1},
        {"runs of 128 every 256", 256, 128},
        {"runs of 3 every 600", 600, 3},
    };
    std::printf("%lld entries\n", static_cast<long long>(entries));
    for (const Spread& s : spreads) {
        MatchSet set;
        for (EntryNumber n = 1; n <= entries; n += s.every)
            set.append(n, std::min(entries, n + s.length - 1));
        std::printf("  %-24s %12lld matches %8zu chunks %8.1f MiB\n", s.name,
                    static_cast<long long>(set.count()), set.chunkCount(),
                    double(set.memoryBytes()) / 1048576.0);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %.1f MiB (goal < 64)\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
