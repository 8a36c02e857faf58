// The program's own icon, embedded at build time from assets/tarvolique-icon.ppm.
#pragma once

#include <vector>

#include "console/platform.h"

namespace console {

// The icon at 16, 32 and 48 pixels.
const std::vector<IconImage>& programIcon();

// Shrinks a square image to size x size by averaging the source pixels under each target pixel.
IconImage downscaleIcon(const IconImage& source, int size);

} // namespace console
