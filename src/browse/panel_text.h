// Text for the program's message and progress panels: fitting a line into a panel, and the sizes,
// rates and times a build reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text whole when it takes at most `cells` cells; otherwise "..." and as much of its end as
// fits (a file's name and the folder it is in matter most at their end).
std::string fitted(std::string_view text, size_t cells);

// Bytes in binary units with one decimal: "512 B", "1.5 KiB", "46.9 GiB".
std::string byteCount(double bytes);

// A duration as m:ss or h:mm:ss; "--:--" when unknown (negative or not finite).
std::string clockTime(double seconds);
