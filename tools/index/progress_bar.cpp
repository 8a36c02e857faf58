#include "progress_bar.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace index_tool {

namespace {

std::string humanBytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

void ProgressBar::show(int64_t done, int64_t total) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fraction = total > 0 ? double(done) / double(total) : 1.0;
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    const double left = rate > 0 ? double(total - done) / rate : NAN;
    constexpr int width = 30;
    const int filled = int(fraction * width);
    const std::string bar =
        std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s / %s  %s/s  %s left   ", bar.c_str(),
                 int(fraction * 100), humanBytes(double(done)).c_str(),
                 humanBytes(double(total)).c_str(), humanBytes(rate).c_str(),
                 clockText(left).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::finish() {
    if (shown_) std::fputc('\n', stderr);
}

} // namespace index_tool
