// Text for the program's message and progress panels: fitting a line into a panel (the sizes,
// rates and times a build reports are in wordlist/progress_figures.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text whole when it takes at most `cells` cells; otherwise "..." and as much of its end as
// fits (a file's name and the folder it is in matter most at their end).
std::string fitted(std::string_view text, size_t cells);
