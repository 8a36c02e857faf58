// Files of the installed program and of the system that the real backend finds for the console.
#pragma once

#include <string>

namespace console::glut {

// share/tarvolique beside the executable's bin/ folder (the install prefix), found from
// /proc/self/exe; "" when the executable cannot be found.
std::string installedDataFolder();

// The file of the system's monospace font as fontconfig matches it; "" when there is none.
std::string systemMonospaceFont();

} // namespace console::glut
