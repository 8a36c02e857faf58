// The browser's navigation table: what each extended key does to the page position.
#pragma once

#include "browse/view/browse_state.h"

// Applies the key with this scan code (over the list's lines while the state has them, with
// the same rules as over the index's entries). Returns true for the browser's own keys (arrows up
// and down, PgUp, PgDn, Home, End, F3), which count as activity even when they cannot move; every
// other key changes nothing and returns false.
bool applyNavigationKey(BrowseState& state, int scanCode);

// Puts the start entry on the first row with the cursor there, unless it lies among the last
// page rows - 1 entries: then the page shows the last full page, the cursor on its first row.
void openAt(BrowseState& state, EntryNumber start);

// openAt over the list's lines: `startLine` is the start entry's line.
void openListAt(BrowseState& state, int64_t startLine);
