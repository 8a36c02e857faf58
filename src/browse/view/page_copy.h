// The browser's copy keys: Ctrl+C puts the current entry's word on the desktop's clipboard,
// Ctrl+Shift+C the page's words, one a line.
#pragma once

#include <string_view>

#include "browse/view/browse_state.h"

// Copies for a typed key that is Ctrl+C (byte 3) or Ctrl+Shift+C (scan::CtrlShiftC) and returns
// true; any other key changes nothing and returns false. A page without entries copies nothing.
// Neither key counts as activity.
bool applyCopyKey(const BrowseState& state, std::string_view key);
