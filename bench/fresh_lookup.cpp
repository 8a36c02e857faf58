// The first lookup on a list that has no index yet, as the viewer makes it: a whole browser run
// on the headless backend (the lookup starts the index build on its worker and opens on the
// list's own lines), timed on the wall clock from the run's start to its first page, then each
// of four PgDn while the build writes; Esc leaves, and the build is stopped before the next
// lookup, so every lookup meets a list without its index. With --cold (as root) the page cache
// is dropped before each lookup: the list comes from the disk, as after a download or a restart.
//
//   fresh_lookup DIR [LOOKUPS=10] [--cold]     (DIR holds the word list; its index is removed)
//
// Prints every lookup's first page and slowest key, then the medians and maxima, and `look` of
// the same words (a whole process, output to a file) as the baseline.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browse/jobs/index_build_job.h"
#include "browse/view/browser.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "process_timing.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::dropPageCache;
using bench::maximum;
using bench::median;
using bench::msSince;

// Keys of lines at random places of the list.
std::vector<std::string> sampleWords(int count) {
    std::string why;
    const ListLines lines = ListLines::open(wordlistName, why);
    std::mt19937_64 random(7);
    std::vector<std::string> words;
    for (int i = 0; i < count && lines.isOpen() && !lines.empty(); ++i) {
        const int64_t at = lines.lineStartFrom(int64_t(random() % uint64_t(lines.size())));
        words.push_back(entryKey(lines.entryAt(at < lines.size() ? at : 0)));
    }
    return words;
}

struct Lookup {
    double firstPage = 0, slowestKey = 0;
    int keys = 0;
    bool overList = false; // the page came from the list's lines, the build running
};

// One lookup as the user makes it: the run, four PgDn once the page is up, then Esc held.
Lookup lookUp(console::HeadlessPlatform& platform, const ProgramState& program,
              const std::string& word, IndexBuildSlot& builds) {
    double at = platform.now() + 0.5;
    for (int k = 0; k < 4; ++k, at += 0.1)
        platform.tapExtendedAt(at, console::scan::PgDn);
    platform.pressAt(at, 27, "\x1b");
    platform.releaseAt(at + 0.3, 27);
    Lookup result;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPass = start;
    bool first = true;
    EntryNumber top = 0;
    int64_t topLine = -1;
    runBrowser(
        word, program.loopRate,
        [&](const BrowseState& s) {
            if (first) {
                result.firstPage = msSince(start);
                result.overList = s.list != nullptr;
                first = false;
            } else if (s.topEntry != top || s.topLine != topLine) {
                result.slowestKey = std::max(
                    result.slowestKey,
                    std::chrono::duration<double, std::milli>(Clock::now() - lastPass).count());
                ++result.keys;
            }
            top = s.topEntry;
            topLine = s.topLine;
            lastPass = Clock::now();
        },
        {}, &builds, nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fresh_lookup DIR [LOOKUPS=10] [--cold]\n");
        return 2;
    }
    fs::current_path(argv[1]);
    int lookups = 10;
    const bool cold = bench::coldAndLookups(argc, argv, lookups);
    fs::remove(lineIndexName);
    const std::vector<std::string> words = sampleWords(lookups);

    console::HeadlessPlatform platform(1920);
    platform.recordFrames = false;
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();

    std::vector<double> firstPages, keys, look;
    for (const std::string& word : words) {
        if (cold && !dropPageCache()) {
            std::fprintf(stderr, "--cold: cannot drop the page cache (run as root)\n");
            return 1;
        }
        Lookup l;
        {
            IndexBuildSlot builds; // stopped, and its file removed, when it goes
            l = lookUp(platform, program, word, builds);
        }
        finishBackgroundRemovalsWithin(60);
        if (fs::exists(lineIndexName)) {
            std::fprintf(stderr, "fresh_lookup: the build ended before the lookup did: use a "
                                 "larger list\n");
            return 1;
        }
        std::printf("%-24s first page %8.2f ms%s, %d keys, slowest %7.2f ms\n", word.c_str(),
                    l.firstPage, l.overList ? "" : " (NOT over the list's lines)", l.keys,
                    l.slowestKey);
        firstPages.push_back(l.firstPage);
        keys.push_back(l.slowestKey);
    }
    for (const std::string& word : words) {
        if (cold) dropPageCache();
        look.push_back(bench::lookOnce(wordlistName, word, "/tmp/fresh_lookup.look"));
    }
    std::printf("%s: first page median %.2f ms (max %.2f); slowest key median %.2f ms (max "
                "%.2f); look median %.2f ms (max %.2f)\n",
                cold ? "cold" : "warm", median(firstPages), maximum(firstPages), median(keys),
                maximum(keys), median(look), maximum(look));
    return 0;
}
