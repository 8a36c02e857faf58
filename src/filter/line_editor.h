// The one-line input field that ends on the release of '/'.
#pragma once

#include <cstdint>
#include <string>

// The field's text; it lasts for the whole run, so a reopened field shows the previous text.
extern std::string editBuffer;

// Edits editBuffer in the field of `width` cells at (row, column), in the current colours,
// until '/' is released and stays up; returns a copy of the text.
std::string editLine(int64_t row, int64_t column, int64_t width);

// Empties the key queues and returns once '/' has been released and has stayed up.
void awaitSlashRelease();
