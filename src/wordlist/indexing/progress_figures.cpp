// The figures a long pass reports: bytes, rate and time left, as the user reads them.
#include "wordlist/indexing/progress_figures.h"

#include <cmath>
#include <cstdio>

namespace {

// `bytes` in steps of `step` with one decimal past the first unit: "512 B", "1.5 KiB".
std::string scaledBytes(double bytes, double step, const char* const (&units)[6]) {
    int unit = 0;
    while (bytes >= step && unit < 5) {
        bytes /= step;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

} // namespace

std::string byteCount(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    return scaledBytes(bytes, 1024, units);
}

std::string decimalByteCount(double bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    return scaledBytes(bytes, 1000, units);
}

std::string clockTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}
