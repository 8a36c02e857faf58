#include "shell/startup.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "shell/banners.h"
#include "shell/corpus_legend.h"
#include "shell/geometry.h"
#include "shell/program.h"

namespace {

struct Colour {
    int64_t r, g, b;
};

// The sixteen colours as first written, then the eleven that are overwritten, in that order.
constexpr std::array<Colour, 16> baseColours = {{
    {0, 0, 0},
    {0, 0, 168},
    {0, 168, 0},
    {0, 168, 168},
    {168, 0, 0},
    {168, 0, 168},
    {168, 84, 0},
    {168, 168, 168},
    {84, 84, 84},
    {84, 84, 252},
    {84, 252, 84},
    {84, 252, 252},
    {252, 84, 84},
    {252, 84, 252},
    {252, 252, 84},
    {252, 252, 252},
}};

struct Overwrite {
    int entry;
    Colour colour;
};
constexpr std::array<Overwrite, 11> finalColours = {{
    {3, {0, 158, 158}},
    {8, {62, 62, 62}},
    {1, {0, 100, 160}},
    {4, {110, 2, 25}},
    {12, {154, 46, 69}},
    {5, {33, 99, 122}},
    {13, {77, 143, 166}},
    {2, {1, 90, 80}},
    {10, {45, 134, 124}},
    {6, {148, 64, 0}},
    {14, {192, 108, 0}},
}};

// floor(thousandths / 1000 * value), exactly, for the non-negative components.
int64_t scaled(int64_t thousandths, int64_t value) {
    return thousandths * value / 1000;
}

void waitForWindow() {
    while (!console::windowExists())
        console::pause(0.01);
}

} // namespace

std::string windowTitle(std::string_view hint) {
    std::string title = "Tarvolique (";
    title += std::to_string(geometry.columns);
    title += "x";
    title += std::to_string(geometry.rows);
    title += ") - Lookuping HUGEST English wordlist, ";
    title += revisionText;
    title += hint;
    return title;
}

void applyPalette() {
    for (int i = 0; i < 16; ++i)
        console::setPaletteColour(
            i, console::rgb(baseColours[i].r, baseColours[i].g, baseColours[i].b));
    for (const Overwrite& o : finalColours)
        console::setPaletteColour(o.entry, console::rgb(o.colour.r, o.colour.g, o.colour.b));

    std::array<int64_t, 16> r{}, g{}, b{};
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = console::paletteColour(i);
        r[i] = console::red(c), g[i] = console::green(c), b[i] = console::blue(c);
    }
    if (sepiaTone == 1) {
        for (int i = 0; i < 16; ++i) {
            const int64_t sr = scaled(393, r[i]) + scaled(769, g[i]) + scaled(189, b[i]);
            const int64_t sg = scaled(349, r[i]) + scaled(686, g[i]) + scaled(168, b[i]);
            const int64_t sb = scaled(272, r[i]) + scaled(534, g[i]) + scaled(131, b[i]);
            console::setPaletteColour(i, console::rgb(sr, sg, sb));
        }
    }
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = console::paletteColour(i);
        console::setPaletteColour(
            16 + i, console::rgb(console::red(c) / 3, console::green(c) / 3, console::blue(c) / 3));
    }
}

void startUp() {
    revisionText = "revision 1 (2023-May-03 build)";
    loopRate = 500;
    activityLevel = 10;
    sepiaTone = 0;

    const int32_t desktop = console::desktopWidth();
    const DisplayChoice choice = chooseDisplay(desktop);
    geometry = choice.geometry;

    geometry.backdropPage = console::newPage(geometry.backdropWidth, geometry.backdropHeight);
    geometry.screenPage = console::newPage(geometry.pageWidth, geometry.pageHeight);

    geometry.rows = roundedDivide(geometry.pageHeight, geometry.cellHeight);
    geometry.columns = roundedDivide(geometry.pageWidth, geometry.cellWidth);

    console::setIcon();
    waitForWindow();
    console::setTitle(windowTitle(mainHint));

    // The backdrop keeps the built-in 8x16 font: 320 x 90 cells, of which the banners fill 70.
    console::setDrawPage(geometry.backdropPage);
    console::setColor(3, 0);
    composeBackdrop();

    console::setDrawPage(geometry.screenPage);
    console::showPage(geometry.screenPage);

    fillCorpusLegend();

    // The font files are looked for where the program was started, not beside the executable.
    const std::string path = fontPath(console::currentDirectory(), choice.fontFile);
    geometry.font = console::loadFont(path, choice.fontHeight, "MONOSPACE");
    if (geometry.font > 0) console::setFont(geometry.font, geometry.screenPage);

    waitForWindow();
    console::moveWindow(102, 3);
    console::printControlCharsAsGlyphs(true);
    console::allowFullscreen(true, true);
}
