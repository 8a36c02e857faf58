// The index build as the viewer runs it: on a worker thread, while the window stays alive, with a
// progress panel once it takes longer than a moment, and Esc to cancel it.
#pragma once

#include <string>

#include "wordlist/index_builder.h"

// How long a build runs before its progress panel appears, and how often the panel is redrawn.
inline constexpr double progressPanelDelay = 0.5;
inline constexpr double progressRedrawSeconds = 0.2;

// Builds indexPath from wordlistPath with buildLineIndex on a worker thread. Meanwhile the window's
// events are handled; after progressPanelDelay the progress panel shows, and a press of Esc
// cancels the build (the result is then cancelled and no file is left behind). Q, and every other
// end of the program (console::ProgramEnding), stops the build and removes its file on the way out.
//
// Threads: one worker runs the build and only writes the progress figures and the result; it is
// always joined before this returns or the exception passes.
IndexBuildResult buildWhileWatching(const std::string& wordlistPath, const std::string& indexPath);
