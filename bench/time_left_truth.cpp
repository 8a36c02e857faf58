// time_left_truth LIST INDEX [SERIES]: builds INDEX from LIST with the viewer's build pass and
// compares the time left it would have shown (TimeLeft, as the panel and the tool's bar use it)
// with the time the build really took from there: at 10, 50 and 90% of the list, and over every
// report past 10%, how many stay within 0.8-1.25 of the truth (or within 5 s of it once less
// than 20 s remain), and the largest change of the shown time from one second to the next (a
// figure a reader can follow changes by less than 2 times, the second that passed taken off).
// SERIES, when given, receives every progress report as "seconds bytes_done bytes_total shown_left
// truth_left", one a line. INDEX is removed at the end. Run it under a held disk rate to judge the
// figure on a steady disk, and without to judge its steadiness on a disk whose pace swings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "wordlist/indexing/index_builder.h"
#include "wordlist/indexing/time_left.h"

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
            std::fprintf(series, "%.4f %lld %lld %.3f %.3f\n", r.seconds, (long long)r.done,
                         (long long)r.total, r.left, end - r.seconds);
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
    // Every report past 10%: within the band, and the steadiness from one second to the next.
    int judged = 0, within = 0;
    double lowest = 1e9, highest = 0, largestStep = 1;
    size_t secondBefore = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const Report& r = reports[i];
        while (secondBefore + 1 < i && reports[secondBefore + 1].seconds <= r.seconds - 1)
            ++secondBefore;
        if (r.done * 10 < r.total || r.done >= r.total || r.left < 0) continue;
        const double truth = end - r.seconds;
        if (truth <= 0) continue;
        ++judged;
        const double ratio = r.left / truth;
        lowest = std::min(lowest, ratio);
        highest = std::max(highest, ratio);
        if ((ratio >= 0.8 && ratio <= 1.25) || (truth < 20 && std::fabs(r.left - truth) <= 5))
            ++within;
        const Report& before = reports[secondBefore];
        // The time that passed in between is taken off as an honest countdown would: a figure
        // that runs down to zero as it should is steady.
        if (before.seconds <= r.seconds - 1 && before.done * 10 >= before.total &&
            before.left > 0 && r.left >= 0) {
            const double counted = r.left + (r.seconds - before.seconds);
            largestStep =
                std::max(largestStep, std::max(counted / before.left, before.left / counted));
        }
    }
    std::printf("past 10%%: %d of %d reports within 0.8-1.25 of the truth (or 5 s of it under "
                "20 s); shown / truth from %.2f to %.2f; largest change in a second %.2f times\n",
                within, judged, lowest, highest, largestStep);
    return 0;
}
