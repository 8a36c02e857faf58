// The program's own text cursor: the console draws none on its pages.
#pragma once

#include <cstdint>

// Moves the print position to (row, column); when visible is not zero, also outlines that cell
// with a one-pixel box whose colour blinks with the wall clock's seconds (9 even, 7 odd). With
// `cells` 2 the box outlines the cell and the next together (a wide character's two cells).
void placeCursor(int64_t row, int64_t column, int64_t visible, int64_t cells = 1);
