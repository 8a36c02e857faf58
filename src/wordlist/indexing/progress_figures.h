// How a long pass over the word list reports itself, on a terminal and in the viewer's panel:
// sizes and rates in binary units, and the time left.
#pragma once

#include <string>

// Bytes in binary units with one decimal: "512 B", "1.5 KiB", "46.9 GiB".
std::string byteCount(double bytes);
// Bytes in decimal units, as disks are sold and `df -H` counts: "47.1 GB".
std::string decimalByteCount(double bytes);

// A duration as m:ss or h:mm:ss; "--:--" when unknown (negative or not finite).
std::string clockTime(double seconds);
