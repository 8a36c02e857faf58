/*
 * Formats a byte count and a number of seconds as short display texts, keeping no state between
 * calls.
 */
#include "wordlist/progress_figures.h"

#include <cmath>
#include <cstdio>

std::string byteCount(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    // 1536 gives "1.5 KiB"; the bound of 5 stops at PiB, the last unit.
    while (bytes >= 1024 && unit < 5) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockTime(double seconds) {
    // Tested before lround(), which has no defined result for these.
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}
