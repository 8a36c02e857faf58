// The viewer's lookups on a disk where every read is a seek and a build reads and writes beside
// them: run it under a disk held to a rate (a cgroup's io.max; 120 MB/s and 150 requests a second
// is an ordinary 7,200 rpm disk, 10 and 20 MB/s a slow USB one), as root, so that the page cache
// is dropped before every measured lookup and every read comes from that disk.
//
//   disk_lookups DIR TOOL [LOOKUPS=5] [--fresh-only]
//
// DIR holds the word list (its index and n-gram index are removed); TOOL is tarvolique-index.
// On the headless backend, the browser's reads marked in a ReadArbiter shared with the builds
// as the viewer's home screen shares it, each figure on the wall clock (the specified pauses of
// the panel's shadow and of the cues are virtual here, so they take no time):
//   1. fresh list, cold: a lookup's first whole page (from the run's start, the '/' released, to
//      the first pass whose 28 rows are all drawn), then four PgDn while the build writes (each
//      from the pass before the key to the first whole page after it), then Esc held (from its
//      press to the home screen); then a second lookup, cold, while
//      that build goes on; `look` of the same words, cold, as the baseline;
//   2. the line index's build alone, cold, in the viewer's job and in the terminal (TOOL build),
//      then the n-gram index's (the viewer's background build, TOOL build --ngrams);
//   3. with the line index there and the viewer's n-gram build running behind: lookups, cold.
// --fresh-only stops after 1. Prints every lookup and the medians and maxima.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "browse/view/browser.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "process_timing.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/read_arbiter.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::dropPageCache;
using bench::maximum;
using bench::median;
using bench::msSince;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Keys of lines at random places of the list.
std::vector<std::string> sampleWords(int count) {
    std::string why;
    const ListLines lines = ListLines::open(wordlistName, why);
    std::mt19937_64 random(11);
    std::vector<std::string> words;
    for (int i = 0; i < count && lines.isOpen() && !lines.empty(); ++i) {
        const int64_t at = lines.lineStartFrom(int64_t(random() % uint64_t(lines.size())));
        words.push_back(entryKey(lines.entryAt(at < lines.size() ? at : 0)));
    }
    return words;
}

struct Lookup {
    double firstPage = -1, slowestKey = 0, escape = 0;
    int keys = 0;
    bool overList = false;
};

// One lookup: the run, `pageDowns` PgDn one after the other, each once the page before is whole,
// then Esc held. The script waits for the pages, never for a time (the virtual clock runs far
// ahead of the disk); a page still not whole after a minute is given up with Esc.
Lookup lookUp(console::HeadlessPlatform& platform, const ProgramState& program,
              const std::string& word, IndexBuildSlot& builds, BackgroundNgramBuild* ngrams,
              int pageDowns) {
    Lookup result;
    bool escaping = false;
    Clock::time_point escapeAt{};
    const auto pressEscape = [&] {
        if (escaping) return;
        escaping = true;
        const double at = platform.now() + 0.05;
        platform.pressAt(at, 27, "\x1b");
        platform.callAt(at, [&] { escapeAt = Clock::now(); });
        platform.releaseAt(at + 0.3, 27);
    };
    platform.callWhen(
        platform.now(), [&] { return escaping; }, pressEscape, 60);
    int keysLeft = pageDowns;
    const auto nextKey = [&] {
        if (keysLeft-- > 0)
            platform.tapExtendedAt(platform.now() + 0.05, console::scan::PgDn);
        else
            pressEscape();
    };
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start, keyFrom{};
    bool keyWaiting = false;
    EntryNumber top = -1;
    int64_t topLine = -2;
    runBrowser(
        word, program.loopRate,
        [&](const BrowseState& s) {
            const Clock::time_point now = Clock::now();
            if (result.firstPage < 0) {
                if (s.rowsMissing == 0) {
                    result.firstPage = msSince(start);
                    result.overList = s.list != nullptr;
                    top = s.topEntry;
                    topLine = s.topLine;
                    nextKey();
                }
            } else if (s.topEntry != top || s.topLine != topLine) {
                keyFrom = last; // the key came in this pass
                keyWaiting = true;
                top = s.topEntry;
                topLine = s.topLine;
            }
            if (keyWaiting && s.rowsMissing == 0) {
                result.slowestKey = std::max(result.slowestKey, msBetween(keyFrom, now));
                ++result.keys;
                keyWaiting = false;
                nextKey();
            }
            last = now;
        },
        {}, &builds, ngrams);
    result.escape = escapeAt == Clock::time_point{} ? -1 : msSince(escapeAt);
    return result;
}

// `TOOL build` in DIR, a whole process with its output in a file: its seconds, or -1.
double toolBuild(const std::string& tool, bool ngrams = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/tmp/disk_lookups.out",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* args[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("build"),
                    ngrams ? const_cast<char*>("--ngrams") : nullptr, nullptr};
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const bool started = posix_spawn(&child, tool.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    const double ms = msSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms / 1000 : -1;
}

void summary(const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s median %9.1f ms   max %9.1f ms\n", what, median(ms), maximum(ms));
}

bool cold() {
    if (dropPageCache()) return true;
    std::fprintf(stderr, "disk_lookups: cannot drop the page cache (run as root)\n");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: disk_lookups DIR TOOL [LOOKUPS=5] [--fresh-only]\n");
        return 2;
    }
    const std::string tool = fs::absolute(argv[2]).string();
    int lookups = 5;
    bool freshOnly = false;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--fresh-only")
            freshOnly = true;
        else
            lookups = std::atoi(argv[i]);
    }
    fs::current_path(argv[1]);
    fs::remove(lineIndexName);
    fs::remove(ngramIndexPathFor(lineIndexName));
    const std::vector<std::string> words = sampleWords(2 * lookups);

    console::HeadlessPlatform platform(1920);
    platform.recordFrames = false;
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();
    const auto reads = std::make_shared<ReadArbiter>();

    // 1. A fresh list: the build starts with the first lookup and runs behind both.
    std::vector<double> firstPages, keys, escapes, secondPages, look;
    for (int i = 0; i < lookups; ++i) {
        if (!cold()) return 1;
        Lookup first, second;
        {
            IndexBuildSlot builds;
            builds.reads = reads;
            first = lookUp(platform, program, words[size_t(2 * i)], builds, nullptr, 4);
            if (!cold()) return 1;
            second = lookUp(platform, program, words[size_t(2 * i + 1)], builds, nullptr, 0);
            if (builds.job && builds.job->done()) {
                std::fprintf(stderr, "disk_lookups: the build ended first: use a larger list\n");
                return 1;
            }
        } // the build is stopped, its file removed
        finishBackgroundRemovalsWithin(60);
        std::printf("%-24s first page %8.1f ms%s, %d keys, slowest %7.1f ms, Esc %6.1f ms; "
                    "second lookup %8.1f ms\n",
                    words[size_t(2 * i)].c_str(), first.firstPage,
                    first.overList ? "" : " (NOT over the list's lines)", first.keys,
                    first.slowestKey, first.escape, second.firstPage);
        firstPages.push_back(first.firstPage);
        keys.push_back(first.slowestKey);
        escapes.push_back(first.escape);
        escapes.push_back(second.escape);
        secondPages.push_back(second.firstPage);
    }
    for (int i = 0; i < lookups; ++i) {
        if (!cold()) return 1;
        look.push_back(
            bench::lookOnce(wordlistName, words[size_t(2 * i)], "/tmp/disk_lookups.look"));
    }
    std::printf("fresh list, cold, %d lookups:\n", lookups);
    summary("first page", firstPages);
    summary("slowest key while the build writes", keys);
    summary("a new lookup during the build", secondPages);
    summary("Esc held: press to home", escapes);
    summary("look (baseline)", look);
    if (freshOnly) return 0;

    // 2. The line index's build alone: the viewer's job against the terminal's.
    if (!cold()) return 1;
    double jobSeconds = 0;
    {
        const Clock::time_point start = Clock::now();
        IndexBuildJob job(wordlistName, lineIndexName, reads);
        while (!job.waitFor(std::chrono::seconds(1))) {
        }
        jobSeconds = msSince(start) / 1000;
        if (!job.result().ok) {
            std::fprintf(stderr, "disk_lookups: %s\n", job.result().error.c_str());
            return 1;
        }
    }
    fs::remove(lineIndexName);
    if (!cold()) return 1;
    const double toolSeconds = toolBuild(tool);
    if (toolSeconds < 0) {
        std::fprintf(stderr, "disk_lookups: %s build failed\n", tool.c_str());
        return 1;
    }
    std::printf("line index build, cold: viewer's job %.1f s, %s build %.1f s, ratio %.3f\n",
                jobSeconds, fs::path(tool).filename().c_str(), toolSeconds,
                jobSeconds / toolSeconds);

    // The n-gram index's build alone, likewise (the line index is there now).
    if (!cold()) return 1;
    double ngramSeconds = 0;
    {
        const Clock::time_point start = Clock::now();
        BackgroundNgramBuild background(freeSpaceOf, reads);
        background.startWhenNeeded();
        while (background.status().state == NgramBuildState::running)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ngramSeconds = msSince(start) / 1000;
        if (background.status().state != NgramBuildState::made) {
            std::fprintf(stderr, "disk_lookups: the n-gram build failed: %s\n",
                         background.status().problem.c_str());
            return 1;
        }
    }
    fs::remove(ngramIndexPathFor(lineIndexName));
    if (!cold()) return 1;
    const double toolNgramSeconds = toolBuild(tool, true);
    fs::remove(ngramIndexPathFor(lineIndexName));
    std::printf("n-gram index build, cold: viewer's %.1f s, %s build --ngrams %.1f s, ratio %.3f\n",
                ngramSeconds, fs::path(tool).filename().c_str(), toolNgramSeconds,
                ngramSeconds / toolNgramSeconds);

    // 3. Lookups while the viewer's n-gram build reads the same disk.
    std::vector<double> duringNgrams;
    {
        BackgroundNgramBuild background(freeSpaceOf, reads);
        background.startWhenNeeded();
        if (background.status().state != NgramBuildState::running) {
            std::fprintf(stderr, "disk_lookups: the n-gram build did not start: %s\n",
                         background.status().problem.c_str());
            return 1;
        }
        for (int i = 0; i < 2 * lookups; ++i) {
            if (background.status().state != NgramBuildState::running) break;
            if (!cold()) return 1;
            IndexBuildSlot builds;
            builds.reads = reads;
            const Lookup l = lookUp(platform, program, words[size_t(i)], builds, &background, 0);
            std::printf("%-24s first page %8.1f ms (n-gram build at %.0f%%)\n",
                        words[size_t(i)].c_str(), l.firstPage, 100 * background.status().fraction);
            duringNgrams.push_back(l.firstPage);
        }
    } // the n-gram build is stopped, its file removed
    finishBackgroundRemovalsWithin(60);
    std::printf("index there, n-gram build running, cold:\n");
    summary("first page", duringNgrams);
    return 0;
}
