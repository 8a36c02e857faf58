// The framed, shadowed box the word list browser shows its entries in.
#pragma once

#include <cstdint>
#include <string_view>

// Draws the whole panel: shadow, raised outer frame with the title on its top edge, sunken
// inner frame, and the key and jump labels on the bottom edge; then presents it. Leaves the
// print position at row 1, column 1 with colours 0 on the background.
void drawDictionaryPanel(int64_t top, int64_t left, int64_t bottom, int64_t right,
                         std::string_view title, int64_t background);
