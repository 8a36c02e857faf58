/*
 * Turns text and figures into short strings for panels. The functions keep no state; widths are
 * counted in screen cells, not bytes.
 */
#include "browse/panel_text.h"

#include <cmath>
#include <cstdio>

#include "text/utf8.h"

std::string fitted(std::string_view text, size_t cells) {
    if (utf8Cells(text) <= cells) return std::string(text);
    if (cells <= 3) return std::string(cells, '.');
    // Drop whole characters from the front until the rest fits behind the dots.
    size_t at = 0;
    // With 10 cells, "wordlist.txt" loses characters until 7 cells are left: "...ist.txt".
    while (at < text.size() && utf8Cells(text.substr(at)) > cells - 3)
        at += utf8CharAt(text, at).length;
    return "..." + std::string(text.substr(at));
}

std::string byteCount(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    // The bound keeps `unit` inside the table; larger sizes stay in PiB.
    while (bytes >= 1024 && unit < 5) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    // Rounding before the split carries over: 59.6 gives 1:00, not 0:60.
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}
