// How soon the filtered view's first page is up: a browser run on the headless platform over a
// sorted list of N lines (bench/synthetic_wordlist's layout, index built beforehand), for a
// pattern that begins with a wildcard and whose first 28 matches lie in the first percent of
// the list. Times, on the wall clock, the run from its start to the first pass that shows a
// full page, against the same run for a plain word (the jump search) as the baseline.
//
// usage: filter_first_page LIST_DIR [PATTERN='*q'] [RUNS=11]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/view/browser.h"
#include "console/console.h"
#include "console/input.h"
#include "platform/headless/headless_platform.h"
#include "shell/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the run's start to its first pass with a full page (or a finished scan).
double firstPageMs(const std::string& text) {
    console::HeadlessPlatform platform(1920);
    platform.recordFrames = false;
    console::bind(platform);
    const ProgramState program = startUp();
    double ms = -1;
    const Clock::time_point start = Clock::now();
    platform.callAt(platform.now() + 30, [] {}); // keeps the script alive meanwhile
    runBrowser(text, program.loopRate, [&](const BrowseState& s) {
        if (ms < 0 && s.entryCount >= pageRows) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            console::postKeyEvent(27); // Esc held: the run ends after this pass
        }
    });
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_first_page LIST_DIR [PATTERN] [RUNS]\n");
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    const std::string pattern = argc > 2 ? argv[2] : "*q";
    const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
    std::vector<double> filtered, plain;
    for (int i = 0; i < runs; ++i) {
        filtered.push_back(firstPageMs(pattern));
        plain.push_back(firstPageMs("m"));
    }
    std::printf("first full page, median of %d runs: pattern %s %.1f ms, plain word %.1f ms\n",
                runs, pattern.c_str(), median(filtered), median(plain));
    return 0;
}
