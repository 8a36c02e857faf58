// Choosing the display geometry from the desktop's width.
#include "shell/geometry.h"

#include <string>

// Picks one of two fixed sets of page, cell and font sizes by comparing the desktop width with
// 2560; both come to 152 columns by 40 rows, which startUp works out with roundedDivide.
DisplayChoice chooseDisplay(int32_t desktopWidth) {
    DisplayChoice choice{};
    ScreenGeometry& g = choice.geometry;
    g.desktopWidth = desktopWidth;
    g.backdropWidth = 2560;
    g.backdropHeight = 1440;
    if (desktopWidth < 2560) {
        g.pageWidth = 1216, g.pageHeight = 640;
        g.cellWidth = 8, g.cellHeight = 16;
        choice.fontFile = "MxPlus_ToshibaTxL2_8x16.ttf";
        choice.fontHeight = 16;
    } else {
        g.pageWidth = 2432, g.pageHeight = 1280;
        g.cellWidth = 16, g.cellHeight = 32;
        choice.fontFile = "Px437_Cordata_PPC-400.ttf";
        choice.fontHeight = 32;
    }
    return choice;
}

int64_t roundedDivide(int64_t a, int64_t b) {
    // Adding half of b makes the truncating division round: 1220 / 8 becomes 1224 / 8 = 153.
    return (a + b / 2) / b;
}

std::string fontPath(std::string_view directory, std::string_view fileName) {
    std::string path(directory);
    // The empty test comes first because back() needs a character.
    if (path.empty() || path.back() != '/') path += '/';
    path += fileName;
    return path;
}
