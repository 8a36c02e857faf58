// The drawing steps every panel of the program is built from: a drop shadow and two kinds of
// single-line frame. Rectangles are given by the 1-based text row and column of their corners.
#pragma once

#include <cstdint>

// Darkens the cells of the rectangle moved one cell down and right (palette index p below 16
// becomes p + 16), presents the page and waits 0.3 s so the shadow shows alone for a moment.
void castPanelShadow(int64_t top, int64_t left, int64_t bottom, int64_t right);

// A frame lit from the top left: light (7) top and left edges, dark (0) right and bottom edges.
// The interior is blanked in the background colour; the bottom edge ends its line.
void drawRaisedFrame(int64_t top, int64_t left, int64_t bottom, int64_t right, int64_t background);

// The same frame with the edge colours swapped, so it looks pressed in.
void drawSunkenFrame(int64_t top, int64_t left, int64_t bottom, int64_t right, int64_t background);
