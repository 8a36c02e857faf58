// The framed, shadowed dialog that asks for a text in a one-line field.
#pragma once

#include <cstdint>
#include <string>

// The panel's field text lasts for the whole run, so a reopened panel shows the previous text.
struct FilterPanel {
    std::string editBuffer;
};

// Draws the panel with its outer corners at (top, left) and (bottom, right), runs the line
// editor in its field (its passes paced by loopRate) and returns the text as typed.
std::string openFilterPanel(FilterPanel& panel, int64_t top, int64_t left, int64_t bottom,
                            int64_t right, const std::string& title, int64_t loopRate);

// Writes `line` over the panel's second help line (what is wrong with the text returned), cut to
// the panel's interior, in the problem's colours, and shows it. The panel is the one opened with
// these corners.
void showFilterPanelProblem(int64_t top, int64_t left, int64_t right, const std::string& line);
