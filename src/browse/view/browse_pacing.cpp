// Pacing of the browse loop.
#include "browse/view/browse_pacing.h"

#include <cmath>

#include "console/console.h"

int64_t clockSeconds() {
    return int64_t(std::floor(console::steadySeconds()));
}

int64_t activityLevelAfter(uint64_t idleSeconds, int64_t currentLevel) {
    // Idle seconds above each bound, from the longest idleness down, and the level it gives.
    struct Step {
        uint64_t above;
        int64_t level;
    };
    static constexpr Step steps[] = {{130, 0}, {90, 1}, {80, 2}, {70, 3}, {60, 4},
                                     {50, 5},  {40, 6}, {30, 7}, {20, 8}, {10, 9}};
    for (const Step& step : steps)
        if (idleSeconds > step.above) return step.level;
    return currentLevel;
}

int64_t browseRate(int64_t level, int64_t baseRate) {
    return 9 + level * baseRate / 10;
}
