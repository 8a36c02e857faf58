// What the browser adds for a looked-up pattern: the scan's state on the panel's bottom edge and
// the message for a pattern nothing matches.
#pragma once

#include <cstdint>
#include <string>

class MatchScan;

// "[ Filter: N lines match ]" once the scan is done, "[ Filter: N match, P% scanned ]" while it
// runs, "[ Filter: N match, scan failed ]" when the index could not be read to the end: always
// `filterLabelWidth` cells, the rest of the edge drawn as frame.
std::string filterLabel(int64_t matches, double scannedFraction, bool done, bool failed = false);
inline constexpr int64_t filterLabelWidth = 44;

// Draws the label at its place on the bottom edge (where the jump label stands without a filter).
void drawFilterLabel(const MatchScan& scan);

// The rows area's text when the scan ended without a match.
inline constexpr const char* noMatchText = "No line matches the pattern.";
// ... and when it ended without a match because the index could not be read.
inline constexpr const char* scanFailedText = "The scan failed: the line index cannot be read.";
void drawNoMatchMessage(bool scanFailed = false);

struct NgramBuildStatus;

// The n-gram index's build on one short line below the browser's panel (row 40), where it
// covers no frame: drawn when its text changes, blanked when there is no more to say.
class NgramStatusView {
  public:
    void draw(const NgramBuildStatus& status);

  private:
    std::string shown_;
    bool sawRunning_ = false;
};

// The same line below the filter panel (row 11), drawn once as the panel opens.
void drawNgramStatusBelowFilterPanel(const std::string& line);

// Where the lines start, and the most cells they take.
inline constexpr int64_t ngramStatusColumn = 6, ngramStatusWidth = 100;
