// The program's sixteen colours, optionally sepia-toned, and their shadow copies.
#pragma once

#include <cstdint>

// Sets entries 0 to 31 of the draw page's palette: the sixteen colours (sepia-toned when
// sepiaTone is 1) and their copies at a third of the brightness.
void applyPalette(int64_t sepiaTone);
