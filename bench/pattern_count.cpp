// A dense pattern counted by the viewer against the terminal: pattern_count DIR TOOL [PATTERN=*e*]
// [RUNS=3]. DIR holds the word list and its line index (no n-gram index is used). Each run is a
// whole browser run on the headless backend, timed on the wall clock from its start to the pass
// that shows the final count, then Esc; the baseline is `TOOL grep --count PATTERN DIR`, a whole
// process with its output in a file, in the same run. Warm: the page cache is left as it is.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "browse/view/browser.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "process_timing.h"
#include "shell/startup.h"
#include "wordlist/scan/match_scan.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

double toolCount(const std::string& tool, const std::string& pattern) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/tmp/pattern_count.out",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* args[] = {const_cast<char*>(tool.c_str()),    const_cast<char*>("grep"),
                    const_cast<char*>("--count"),       const_cast<char*>("--"),
                    const_cast<char*>(pattern.c_str()), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const bool started = posix_spawn(&child, tool.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return msSince(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pattern_count DIR TOOL [PATTERN=*e*] [RUNS=3]\n");
        return 2;
    }
    const std::string tool = fs::absolute(argv[2]).string();
    const std::string pattern = argc > 3 ? argv[3] : "*e*";
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    fs::current_path(argv[1]);

    console::HeadlessPlatform platform(1920);
    platform.recordFrames = false;
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();
    MatchScan::Options options;
    options.useNgrams = false;

    std::vector<double> viewer, terminal;
    int64_t matches = 0;
    for (int run = 0; run < runs; ++run) {
        terminal.push_back(toolCount(tool, pattern));
        const Clock::time_point start = Clock::now();
        double final = -1;
        runBrowser(
            pattern, program.loopRate,
            [&](const BrowseState& s) {
                if (final >= 0 || !s.filter || !s.filter->done()) return;
                final = msSince(start);
                matches = s.filter->count();
                platform.pressAt(platform.now() + 0.01, 27, "\x1b");
                platform.releaseAt(platform.now() + 0.02, 27);
            },
            options);
        viewer.push_back(final);
        std::printf("run %d: viewer %8.1f ms, terminal %8.1f ms\n", run + 1, final,
                    terminal.back());
    }
    std::printf("%s: %lld matches; viewer median %.1f ms, terminal median %.1f ms, ratio %.2f\n",
                pattern.c_str(), (long long)matches, median(viewer), median(terminal),
                median(viewer) / median(terminal));
    return 0;
}
