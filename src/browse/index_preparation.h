// Getting the line index ready for a browser run, with the program's error cue when it cannot.
#pragma once

#include <cstdint>

inline constexpr const char* errorCue = "L16V32O3g-g-<<d+";

// Builds the index when it is missing; returns the entry count (0 when there is no index, after
// the error cue). A missing word list is left behind as an empty file.
int64_t prepareLineIndex();
