// The palette: the sixteen colours as first written, eleven of them then overwritten, an
// optional sepia tone in integer arithmetic, and the shadow copies at a third of the brightness.
#include "shell/palette.h"

#include <array>

#include "console/console.h"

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

} // namespace

void applyPalette(int64_t sepiaTone) {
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
