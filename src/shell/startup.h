// Start-up: geometry, pages, window, font and the palette routine.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view mainHint = "; Use D,U,L,R,H,/,G,Q and Alt+Enter";
inline constexpr std::string_view lookupHint = "; Use Alt+Enter";

// Runs once, from the program's entry up to the home screen's first frame.
void startUp();

// Sets entries 0 to 31 of the screen page's palette: the sixteen colours (sepia-toned when
// sepiaTone is 1) and their copies at a third of the brightness.
void applyPalette();

// The window text with the given hint at its end.
std::string windowTitle(std::string_view hint);
