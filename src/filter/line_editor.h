// The one-line input field that ends on the release of '/'.
#pragma once

#include <cstdint>
#include <string>

// The text is UTF-8: printable ASCII but '/', and any character beyond ASCII the keyboard gives,
// one cell each, at most width - 1 of them.
// Edits editBuffer (the caller keeps it, so a reopened field shows the previous text) in the
// field of `width` cells at (row, column), in the current colours, 30 passes a second, until
// '/' is released and stays up; then one pass at loopRate. Returns a copy of the text.
std::string editLine(std::string& editBuffer, int64_t row, int64_t column, int64_t width,
                     int64_t loopRate);

// Empties the key queues and returns once '/' has been released and has stayed up.
void awaitSlashRelease();
