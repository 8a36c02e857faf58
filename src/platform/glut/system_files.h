// Files of the installed program and of the system that the real backend finds for the console.
#pragma once

#include <string>

namespace console::glut {

// The distribution's Unifont file (fonts-unifont, a dependency of the package) at the path the
// build was given; "" when it is not there.
std::string installedFont();

// The file of the system's monospace font as fontconfig matches it; "" when there is none.
std::string systemMonospaceFont();

} // namespace console::glut
