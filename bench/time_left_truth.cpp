// time_left_truth LIST INDEX [SERIES]: builds INDEX from LIST with the viewer's build pass and
// compares the time left it would have shown (TimeLeft, as the panel and the tool's bar use it)
// with the time the build really took from there, at 10, 50 and 90% of the list. SERIES, when
// given, receives every progress report as "seconds bytes_done bytes_total", one a line.
// INDEX is removed at the end.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "wordlist/build/index_builder.h"
#include "wordlist/build/time_left.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: time_left_truth LIST INDEX [SERIES]\n");
        return 2;
    }
    struct Report {
        double seconds;
        int64_t done, total;
        double left; // what the panel would say; negative when it says nothing yet
    };
    std::vector<Report> reports;
    TimeLeft timeLeft;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const IndexBuildResult result =
        buildLineIndex(argv[1], argv[2], [&](int64_t done, int64_t total) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            timeLeft.record(t, done);
            reports.push_back({t, done, total, timeLeft.secondsLeft(total)});
        });
    const double end = std::chrono::duration<double>(Clock::now() - start).count();
    ::unlink(argv[2]);
    if (!result.ok) {
        std::fprintf(stderr, "time_left_truth: %s\n", result.error.c_str());
        return 1;
    }
    if (argc == 4) {
        std::FILE* series = std::fopen(argv[3], "w");
        if (!series) return 1;
        for (const Report& r : reports)
            std::fprintf(series, "%.4f %lld %lld\n", r.seconds, (long long)r.done,
                         (long long)r.total);
        std::fclose(series);
    }
    std::printf("build %.2f s, %zu progress reports\n", end, reports.size());
    for (const int percent : {10, 50, 90}) {
        for (const Report& r : reports) {
            if (r.done * 100 < r.total * percent) continue;
            const double truth = end - r.seconds;
            std::printf("at %d%% (%.2f s): shown %.2f s left, truth %.2f s, shown / truth %.2f\n",
                        percent, r.seconds, r.left, truth, r.left / truth);
            break;
        }
    }
    return 0;
}
