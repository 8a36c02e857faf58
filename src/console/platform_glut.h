// The real backend: a FreeGLUT window presenting pages through OpenGL, keys from GLUT, tones
// through OpenAL Soft. Only platform_glut.cpp sees those libraries' headers.
#pragma once

#include "console/platform.h"

namespace console {

// Initialises GLUT with the program's arguments and returns the one real platform.
Platform& glutPlatform(int* argc, char** argv);

} // namespace console
