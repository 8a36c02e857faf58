// The real backend: a FreeGLUT window presenting pages through OpenGL, keys from GLUT, tones
// through OpenAL Soft. Only src/platform/glut sees those libraries' headers.
#pragma once

#include <memory>

#include "console/platform.h"

namespace console {

// Initialises GLUT with the program's arguments; the window opens when the console asks.
std::unique_ptr<Platform> makeGlutPlatform(int* argc, char** argv);

} // namespace console
