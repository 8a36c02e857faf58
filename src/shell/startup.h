// Start-up: geometry, pages, window and font, up to the home screen's first frame.
#pragma once

#include <string>
#include <string_view>

#include "shell/program.h"

inline constexpr std::string_view mainHint = "; Use D,U,L,R,H,/,G,Q and Alt+Enter";
inline constexpr std::string_view lookupHint = "; Use Alt+Enter";

// Runs once, from the program's entry up to the home screen; returns what it settled.
ProgramState startUp();

// The window text with the given hint at its end.
std::string windowTitle(const ProgramState& program, std::string_view hint);
