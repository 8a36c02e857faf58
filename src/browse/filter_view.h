// What the browser adds for a looked-up pattern: the scan's state on the panel's bottom edge and
// the message for a pattern nothing matches.
#pragma once

#include <cstdint>
#include <string>

class MatchScan;

// "[ Filter: N lines match ]" once the scan is done, "[ Filter: N match, P% scanned ]" while it
// runs: always `filterLabelWidth` cells, the rest of the edge drawn as frame.
std::string filterLabel(int64_t matches, double scannedFraction, bool done);
inline constexpr int64_t filterLabelWidth = 44;

// Draws the label at its place on the bottom edge (where the jump label stands without a filter).
void drawFilterLabel(const MatchScan& scan);

// The rows area's text when the scan ended without a match.
inline constexpr const char* noMatchText = "No line matches the pattern.";
void drawNoMatchMessage();
