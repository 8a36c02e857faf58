// A panel that tells the user something went wrong, shown over the browser's area until a key
// is pressed.
#pragma once

#include <string>
#include <vector>

// Draws the panel (shadow, raised frame, the title on its top edge, one line of text a row) and
// waits for the next key press. Lines longer than the panel keep their end behind "...".
void showMessagePanel(const std::string& title, const std::vector<std::string>& lines);
