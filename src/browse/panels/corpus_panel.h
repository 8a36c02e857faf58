// The panel of a pattern's matching entries counted by corpus, drawn over the browser's rows:
// one line a corpus, the total, and how far the counting has come.
#pragma once

#include <string>
#include <vector>

// Where the panel stands: within the page's rows, so that the page drawn again covers it.
inline constexpr int64_t corpusPanelTop = 10, corpusPanelLeft = 12, corpusPanelRight = 117;
// The most lines of text it holds.
inline constexpr size_t corpusPanelLines = 21;

// Draws the panel's shadow and frame with its title (once, as it opens).
void drawCorpusPanelFrame(const std::string& title, size_t lines);
// Draws its lines (at most corpusPanelLines, as many as the frame was drawn for), each cleared
// to the frame's width, and presents the screen.
void drawCorpusPanelLines(const std::vector<std::string>& lines);
