// While the browser reads the word list itself, the index build's progress on the panel's top
// edge, right of the title: the rows stay uncovered.
#pragma once

#include <cstdint>
#include <string>

// "[ Indexing: 42%, 1:23 left ]": the share of the list done (99% at most until the index is in
// place) and the time left, "--:--" while not known.
std::string indexingLabel(int64_t bytesDone, int64_t bytesTotal, double secondsLeft);

// Cells the label takes at most, ending inside the panel's top right corner.
inline constexpr int64_t indexingLabelWidth = 32;

// Draws the label at the right end of the panel's top edge, the cells before it as frame.
void drawIndexingLabel(const std::string& label);
// The edge as the frame drew it, once the index is there.
void clearIndexingLabel();
