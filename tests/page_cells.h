// Reading the text grid of the screen page back from its pixels, for the panel and browser
// tests: colours of a cell, and whether a run of cells shows a text exactly as printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace page_cells {

// A pixel of the shown page, the screen.
inline uint8_t pixelAt(int64_t x, int64_t y) {
    const int32_t screen = console::shownPage();
    return console::pagePixels(screen)[size_t(y * console::pageWidth(screen) + x)];
}

// The background of a cell: the index of its top-left pixel.
inline int background(int64_t row, int64_t column) {
    return pixelAt((column - 1) * console::fontWidth(), (row - 1) * console::fontHeight());
}

// The foreground of a cell: the first pixel that differs from its background; -1 when the
// cell is blank.
inline int foreground(int64_t row, int64_t column) {
    const int64_t w = console::fontWidth(), h = console::fontHeight();
    const int back = background(row, column);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int v = pixelAt((column - 1) * w + x, (row - 1) * h + y);
            if (v != back) return v;
        }
    return -1;
}

// Whether the cells from (row, column) on hold exactly the pixels that printing text in these
// colours gives: the text is printed on a scratch page and compared (the screen keeps the
// built-in font in these tests: no font file is in their working directories).
inline ::testing::AssertionResult shows(int64_t row, int64_t column, std::string_view text,
                                        int fore, int back) {
    const int64_t w = console::fontWidth(), h = console::fontHeight();
    const int32_t screen = console::shownPage();
    const int32_t scratch = console::newPage(int64_t(text.size()) * w, h);
    console::setDrawPage(scratch);
    console::setColor(fore, back);
    console::locate(1, 1);
    console::print(text);
    console::setDrawPage(screen);
    const uint8_t* expected = console::pagePixels(scratch);
    for (size_t i = 0; i < text.size(); ++i)
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t sx = int64_t(i) * w + x;
                const uint8_t want = expected[size_t(y * int64_t(text.size()) * w + sx)];
                const uint8_t got = pixelAt((column - 1) * w + sx, (row - 1) * h + y);
                if (want != got)
                    return ::testing::AssertionFailure()
                           << "cell (" << row << ", " << column + int64_t(i) << ") of \"" << text
                           << "\": pixel index " << int(got) << " where " << int(want)
                           << " was expected";
            }
    return ::testing::AssertionSuccess();
}

} // namespace page_cells
