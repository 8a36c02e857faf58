// The one-line input field that ends on the release of '/'.
#pragma once

#include <cstdint>
#include <string>

// The text is UTF-8: printable ASCII but '/', and any character beyond ASCII the keyboard gives,
// one cell each, two for an East Asian wide one (as in a terminal), in at most width - 1 cells.
// The cursor moves over a character as one, and its box covers both cells of a wide one.
// Ctrl+V inserts the first line of the desktop's clipboard at the cursor, as far as it fits,
// control characters left out; the keys typed after it wait for it, half a second at most.
// Edits editBuffer (the caller keeps it, so a reopened field shows the previous text) in the
// field of `width` cells at (row, column), in the current colours, until '/' is released and
// stays up; then one pass at loopRate. Each pass (30 a second) takes every key queued, in the
// order the keys came; keys typed after the release stay queued. Returns a copy of the text.
std::string editLine(std::string& editBuffer, int64_t row, int64_t column, int64_t width,
                     int64_t loopRate);

// Returns once '/' has been released (its release may already be queued) and has stayed up;
// takes the key events up to that release and leaves the typed keys queued.
void awaitSlashRelease();
