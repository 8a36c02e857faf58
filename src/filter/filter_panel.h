// The framed, shadowed dialog that asks for a text in a one-line field.
#pragma once

#include <cstdint>
#include <string>

// Draws the panel with its outer corners at (top, left) and (bottom, right), runs the line
// editor in its field and returns the text as typed.
std::string openFilterPanel(int64_t top, int64_t left, int64_t bottom, int64_t right,
                            const std::string& title);
