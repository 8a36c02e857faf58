// What the viewer found wrong with its word list, on the browser's inner frame below the rows,
// for every lookup of the same list until the list changes: first lines not in the layout, a line
// out of key order. The rows stay uncovered, however short the build was.
#pragma once

#include <string>

#include "browse/jobs/index_build_job.h"

// The findings of `slot` for the word list as it is now: kept when the list is the one they were
// found in, else looked for afresh (its first lines read again; no line out of order known until
// a build of it has run).
ListFindings& currentFindings(IndexBuildSlot& slot);

// "[ Warning: 3 of the first 10 lines not in the layout, line 2 out of key order: lookups may
// land wrong (tarvolique-index check) ]", the hint left out where it would not fit in
// listWarningWidth cells; empty when nothing was found.
std::string listWarningLabel(const ListFindings& findings);
inline constexpr int64_t listWarningWidth = 116; // the inner frame's edge, but for its corners

// Draws the label on the inner frame's bottom edge (row 37); nothing for an empty one.
void drawListWarningLabel(const std::string& label);
