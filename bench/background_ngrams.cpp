// background_ngrams DIR TOOL [LOOKUPS=200]: what the viewer's own n-gram build costs the user, in
// one run, on the list in DIR (its line index built, e.g. by `TOOL build DIR`; its n-gram index,
// if any, is removed):
//   - the n-gram build in the terminal (`TOOL build --ngrams DIR`, a whole process), the baseline;
//   - LOOKUPS plain lookups on the headless backend, each a whole browser run for a word of the
//     list (the index's preparation, the jump search, the first page) followed by four PgDn,
//     first on an idle machine, then with the viewer's background build running;
//   - the background build's own time, from its start to the n-gram index in place.
// Prints the medians (and 90th percentiles) of the first page and of a key's pass, idle and
// during the build, their ratios, and the build's time against the terminal's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "browse/jobs/background_ngrams.h"
#include "browse/view/browser.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/startup.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_index.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> firstPage, keyPass; // milliseconds
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One lookup of `word` as the user makes it, with four PgDn once the page is up, then Esc held.
void lookUp(console::HeadlessPlatform& platform, const ProgramState& program,
            const std::string& word, BackgroundNgramBuild* ngrams, Figures& figures) {
    double at = platform.now() + 0.5;
    for (int k = 0; k < 4; ++k, at += 0.1)
        platform.tapExtendedAt(at, console::scan::PgDn);
    platform.pressAt(at, 27, "\x1b");
    platform.releaseAt(at + 0.3, 27);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPass = start;
    bool first = true;
    EntryNumber top = 0;
    runBrowser(
        word, program.loopRate,
        [&](const BrowseState& s) {
            const Clock::time_point now = Clock::now();
            if (first) {
                figures.firstPage.push_back(1e3 * secondsSince(start));
                first = false;
            } else if (s.topEntry != top) {
                figures.keyPass.push_back(1e3 *
                                          std::chrono::duration<double>(now - lastPass).count());
            }
            top = s.topEntry;
            lastPass = Clock::now();
        },
        {}, nullptr, ngrams);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: background_ngrams DIR TOOL [LOOKUPS=200]\n");
        return 2;
    }
    const std::string tool = fs::absolute(argv[2]).string();
    const int lookups = argc > 3 ? std::atoi(argv[3]) : 200;
    fs::current_path(argv[1]);
    const std::string ngrams = ngramIndexPathFor(lineIndexName);
    fs::remove(ngrams);

    // The baseline: the terminal's build, a whole process with its output in a file.
    const Clock::time_point toolStart = Clock::now();
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/tmp/background_ngrams.out",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char* toolArgs[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("build"),
                            const_cast<char*>("--ngrams"), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, tool.c_str(), &actions, nullptr, toolArgs, environ) != 0) {
            std::fprintf(stderr, "background_ngrams: cannot start %s\n", tool.c_str());
            return 1;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "background_ngrams: the terminal's build failed\n");
            return 1;
        }
    }
    const double toolSeconds = secondsSince(toolStart);
    fs::remove(ngrams);

    console::HeadlessPlatform platform(1920);
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();

    // Words of the list, spread over it.
    LineIndex index = openLineIndex(lineIndexName);
    const int64_t entries = index.entryCount;
    std::mt19937_64 random(42);
    std::vector<std::string> words;
    for (int i = 0; i < lookups; ++i)
        words.push_back(entryKey(fetchEntry(index, EntryNumber(random() % uint64_t(entries)) + 1)));
    closeLineIndex(index);

    Figures idle, building;
    for (const std::string& word : words)
        lookUp(platform, program, word, nullptr, idle);

    BackgroundNgramBuild background;
    const Clock::time_point buildStart = Clock::now();
    background.startWhenNeeded();
    if (background.status().state != NgramBuildState::running) {
        std::fprintf(stderr, "background_ngrams: the build did not start: %s\n",
                     background.status().problem.c_str());
        return 1;
    }
    size_t next = 0;
    while (background.status().state == NgramBuildState::running) {
        if (building.firstPage.size() < size_t(lookups))
            lookUp(platform, program, words[next++ % words.size()], &background, building);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double backgroundSeconds = secondsSince(buildStart);
    if (background.status().state != NgramBuildState::made) {
        std::fprintf(stderr, "background_ngrams: the build failed: %s\n",
                     background.status().problem.c_str());
        return 1;
    }

    std::printf("%lld entries, %d lookups idle, %zu during the build\n", (long long)entries,
                lookups, building.firstPage.size());
    const auto row = [](const char* what, const std::vector<double>& a,
                        const std::vector<double>& b) {
        const double ma = percentile(a, 0.5), mb = percentile(b, 0.5);
        std::printf("  %-12s idle median %7.3f ms (p90 %7.3f)   building median %7.3f ms (p90 "
                    "%7.3f)   ratio %.2f\n",
                    what, ma, percentile(a, 0.9), mb, percentile(b, 0.9), mb / ma);
    };
    row("first page", idle.firstPage, building.firstPage);
    row("key pass", idle.keyPass, building.keyPass);
    std::printf("  n-gram build: terminal %.2f s, background %.2f s, ratio %.2f\n", toolSeconds,
                backgroundSeconds, backgroundSeconds / toolSeconds);
    return 0;
}
