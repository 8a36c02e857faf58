// A lookup before the index exists: the first page of a plain lookup over the list's own lines
// (open, binary search over the bytes, 28 rows), and the answer to each navigation key, while
// the index build writes at full pace on another thread (at the disk's idle class, as the viewer's
// build runs); then the same on an idle machine, and
// `look` on the same list as the baseline, each measured in the same run.
//
//   browse_while_building DIR [LOOKUPS] [--cold]
//     DIR holds the word list; its index is built there and removed again. With --cold (as root)
//     the page cache is dropped before the build starts, so the first lookup meets a list that
//     is not in memory, as after a download or a restart; and ten more lookups on an idle
//     machine are made each after a drop.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browse/jobs/worker_priority.h"
#include "browse/view/browse_keys.h"
#include "console/console.h"
#include "process_timing.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/wordlist_files.h"

namespace {

using bench::Clock;
using bench::dropPageCache;
using bench::maximum;
using bench::median;
using bench::msSince;

// Words to look up: keys of lines at random places of the list.
std::vector<std::string> sampleWords(const std::string& list, int count) {
    std::string why;
    const ListLines lines = ListLines::open(list, why);
    std::mt19937_64 random(42);
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        const int64_t at = lines.lineStartFrom(int64_t(random() % uint64_t(lines.size())));
        words.push_back(entryKey(lines.entryAt(at < lines.size() ? at : 0)));
    }
    return words;
}

// What kept a slow first page waiting: the thread's own CPU time, its waits (for the disk,
// mostly) and the times the scheduler took the core away.
struct Waits {
    double ms = 0, cpuMs = 0;
    long waits = 0, preemptions = 0, majorFaults = 0;
};

struct Timings {
    std::vector<double> firstPage, keys;
    std::vector<Waits> firstPageWaits;
};

Waits threadUsage() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {0, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6, u.ru_nvcsw, u.ru_nivcsw, u.ru_majflt};
}

// One lookup as the browser makes it, then a round of keys, each key with its page.
void lookUp(const std::string& list, const std::string& word, Timings& t) {
    const Waits before = threadUsage();
    const auto start = Clock::now();
    std::string why;
    const ListLines lines = ListLines::open(list, why);
    BrowseState s;
    s.list = &lines;
    openListAt(s, listJumpSearch(lines, word));
    volatile size_t rows = lines.page(s.topLine, pageRows).size();
    t.firstPage.push_back(msSince(start));
    const Waits after = threadUsage();
    t.firstPageWaits.push_back({t.firstPage.back(), after.cpuMs - before.cpuMs,
                                after.waits - before.waits, after.preemptions - before.preemptions,
                                after.majorFaults - before.majorFaults});
    const int keys[] = {console::scan::Down, console::scan::PgDn, console::scan::PgUp,
                        console::scan::Up,   console::scan::End,  console::scan::Home};
    for (const int key : keys) {
        const auto k = Clock::now();
        applyNavigationKey(s, key);
        rows = lines.page(s.topLine, pageRows).size();
        t.keys.push_back(msSince(k));
    }
    (void)rows;
}

void report(const char* what, const Timings& t) {
    std::printf("%-28s first page median %7.2f ms (max %7.2f), key median %6.3f ms (max %7.2f)\n",
                what, median(t.firstPage), maximum(t.firstPage), median(t.keys), maximum(t.keys));
    std::vector<Waits> slowest = t.firstPageWaits;
    std::sort(slowest.begin(), slowest.end(),
              [](const Waits& a, const Waits& b) { return a.ms > b.ms; });
    for (size_t i = 0; i < std::min<size_t>(3, slowest.size()); ++i)
        std::printf("    slow first page %7.2f ms: cpu %6.2f ms, %ld waits, %ld preemptions, "
                    "%ld major faults\n",
                    slowest[i].ms, slowest[i].cpuMs, slowest[i].waits, slowest[i].preemptions,
                    slowest[i].majorFaults);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: browse_while_building DIR [LOOKUPS] [--cold]\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    int lookups = 200;
    const bool cold = bench::coldAndLookups(argc, argv, lookups);
    const std::string list = wordlistName, index = lineIndexName;
    const std::vector<std::string> words = sampleWords(list, lookups);

    // While the build writes: lookups one after another until it ends.
    Timings building;
    if (cold && !dropPageCache()) {
        std::fprintf(stderr, "--cold: cannot drop the page cache (run as root)\n");
        return 1;
    }
    std::atomic<bool> done{false};
    const auto buildStart = Clock::now();
    double buildMs = 0;
    std::thread builder([&] {
        yieldDiskToOthers(); // as the viewer's build does
        const IndexBuildResult r = buildLineIndex(list, index);
        buildMs = msSince(buildStart);
        if (!r.ok) std::fprintf(stderr, "build failed: %s\n", r.error.c_str());
        done = true;
    });
    // At a person's pace: a program thread that had the processor without pause would be
    // measuring the scheduler's share, not what a key waits for.
    for (size_t i = 0; !done; i = (i + 1) % words.size()) {
        lookUp(list, words[i], building);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    builder.join();
    std::filesystem::remove(index);

    Timings coldIdle;
    for (int i = 0; cold && i < 10; ++i) {
        dropPageCache();
        lookUp(list, words[size_t(i) % words.size()], coldIdle);
    }

    Timings idle;
    std::vector<double> look;
    for (const std::string& word : words) {
        lookUp(list, word, idle);
        look.push_back(bench::lookOnce(list, word, "/tmp/browse_while_building.look"));
    }
    std::printf("index build: %.1f s; %zu lookups during it\n", buildMs / 1000,
                building.firstPage.size());
    report("while the build writes:", building);
    if (cold && !building.firstPage.empty()) {
        std::printf("%-28s first page %7.2f ms, keys after it max %7.2f ms\n",
                    "cold, as the build starts:", building.firstPage.front(),
                    *std::max_element(building.keys.begin(), building.keys.begin() + 6));
        report("cold, idle (10 drops):", coldIdle);
    }
    report("idle:", idle);
    std::printf("%-28s median %7.2f ms (a whole process)\n", "look (baseline):", median(look));
    std::printf("first page while building / look: %.2f\n",
                median(building.firstPage) / median(look));
    return 0;
}
