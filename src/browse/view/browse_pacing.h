// How fast the browser redraws: full speed after a navigation key, slower the longer the user
// stays idle.
#pragma once

#include <cstdint>

// A steadily advancing count of whole seconds; only differences of it are used, so a change
// of the wall clock, a leap day or a daylight-saving step does not disturb the pacing.
int64_t clockSeconds();

// The activity level after idleSeconds without a navigation key: one level lower for every
// further 10 s up to 90 s, 1 up to 130 s, 0 beyond; 10 s or less keep the current level.
int64_t activityLevelAfter(uint64_t idleSeconds, int64_t currentLevel);

// Passes a second at an activity level: 9 plus a tenth of the level times the base loop rate.
int64_t browseRate(int64_t level, int64_t baseRate);
