// Drawing the text cursor as a box or leaving it hidden.
#include "panels/text_cursor.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"

void placeCursor(int64_t row, int64_t column, int64_t visible, int64_t cells) {
    console::locate(row, column);
    if (visible == 0) return;
    // The blink phase follows the wall clock, so calls within one second agree on the colour.
    const int64_t s = int64_t(std::floor(console::secondsSinceMidnight()));
    const int64_t colour = 9 - 2 * (s % 2);
    const int64_t w = console::fontWidth(), h = console::fontHeight();
    const int64_t last = column + std::max<int64_t>(cells, 1) - 1;
    console::drawBox((column - 1) * w, (row - 1) * h, last * w - 1, row * h - 1, colour);
}
