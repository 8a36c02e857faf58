// The cost of one browse pass on the headless backend in the small geometry, against two
// baselines measured in the same run: a plain copy of the page's pixels and the 29 raw reads
// of 47 bytes a pass makes. Prints the median time of each and the ratios.
// Usage: browser_pass [entries]   (the list is built in a fresh directory under /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browse/panels/dictionary_panel.h"
#include "browse/view/browse_pacing.h"
#include "browse/view/browser.h"
#include "browse/view/index_preparation.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int repetitions = 21;
constexpr int passesPerRepetition = 2000;

// A sorted list of numbered words from the first corpus of the legend.
void writeList(int64_t count) {
    std::FILE* out = std::fopen(wordlistName, "wb");
    if (!out) return;
    for (int64_t i = 0; i < count; ++i)
        std::fprintf(out, "AHD #%09lldw%09lld\n", (long long)i, (long long)i);
    std::fclose(out);
}

// Median microseconds per call of one operation.
double medianMicros(const std::function<void()>& operation) {
    std::vector<double> samples;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < passesPerRepetition; ++i)
            operation();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        samples.push_back(spent.count() / passesPerRepetition);
    }
    std::nth_element(samples.begin(), samples.begin() + repetitions / 2, samples.end());
    return samples[repetitions / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int64_t entries = argc > 1 ? std::atoll(argv[1]) : 100000;
    const fs::path previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "tarvolique-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    fs::current_path(dir);
    writeList(entries);

    console::HeadlessPlatform platform(1920);
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();
    const ScreenGeometry& geometry = program.geometry;
    BrowseState s;
    s.entryCount = prepareLineIndex();
    s.index = openLineIndex(lineIndexName);
    s.topEntry = entries / 2;
    s.searchText = "w000000000";
    drawDictionaryPanel(7, 4, 38, 125, wordlistName, 6);

    // A pass as the browse loop makes it, without the wait of the rate limit.
    auto pass = [&] {
        const std::string key = console::readKey();
        const uint64_t idle = uint64_t(clockSeconds() - s.lastKeyTime);
        s.activityLevel = activityLevelAfter(idle, s.activityLevel);
        drawPage(s);
        if (console::keyDown(27)) std::abort();
    };
    const long presentsBefore = platform.presentCount;
    const double idlePass = medianMicros(pass);
    const long idlePresents = platform.presentCount - presentsBefore;
    const double movingPass = medianMicros([&] {
        s.topEntry = s.topEntry % (entries - pageRows) + 1; // every row changes
        pass();
    });

    // Baselines.
    const size_t pageBytes = size_t(geometry.pageWidth * geometry.pageHeight);
    std::vector<uint8_t> copy(pageBytes);
    const uint8_t* pixels = console::pagePixels(geometry.screenPage);
    const double pageCopy = medianMicros([&] {
        std::memcpy(copy.data(), pixels, pageBytes);
        asm volatile("" : : "r"(copy.data()) : "memory");
    });
    const int fd = ::open(lineIndexName, O_RDONLY);
    char record[47];
    int64_t first = entries / 3;
    const double rawReads = medianMicros([&] {
        first = first % (entries - 29) + 1;
        for (int64_t n = 0; n < 29; ++n)
            if (::pread(fd, record, sizeof record, off_t((first + n - 1) * 47)) < 0) std::abort();
    });
    ::close(fd);
    closeLineIndex(s.index);

    std::printf("browse pass, %lld entries, page %lldx%lld, median of %d x %d passes\n",
                (long long)s.entryCount, (long long)geometry.pageWidth,
                (long long)geometry.pageHeight, repetitions, passesPerRepetition);
    std::printf("  %-34s %9.2f us\n", "baseline: memcpy of the page", pageCopy);
    std::printf("  %-34s %9.2f us\n", "baseline: 29 preads of 47 bytes", rawReads);
    std::printf("  %-34s %9.2f us  (%.2fx page copy, %.2fx preads)\n", "pass, nothing changed",
                idlePass, idlePass / pageCopy, idlePass / rawReads);
    std::printf("  %-34s %9.2f us  (%.2fx page copy, %.2fx preads)\n", "pass, every row changed",
                movingPass, movingPass / pageCopy, movingPass / rawReads);
    std::printf("  pages presented by the %d unchanged passes: %ld\n",
                repetitions * passesPerRepetition, idlePresents);

    fs::current_path(previous);
    fs::remove_all(dir);
    return 0;
}
