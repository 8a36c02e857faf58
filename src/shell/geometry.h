// The two display geometries, chosen by the desktop width alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/program.h"

struct DisplayChoice {
    ScreenGeometry geometry; // sizes only: columns and rows still to be computed, no handles
    std::string_view fontFile;
    int64_t fontHeight;
};

// Below 2560 pixels the small geometry (1216 x 640 page, 8 x 16 cells), otherwise the large one
// (2432 x 1280, 16 x 32).
DisplayChoice chooseDisplay(int32_t desktopWidth);

// a / b rounded to the nearest integer, for positive b.
int64_t roundedDivide(int64_t a, int64_t b);

// The font file's path in a directory: one '/' between them unless the directory ends in one.
std::string fontPath(std::string_view directory, std::string_view fileName);
