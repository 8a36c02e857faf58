// The index build as the viewer runs it: on a worker thread, while the window stays alive, with a
// progress panel once it takes longer than a moment, and Esc to cancel it.
//
// Threads: the program's thread starts one worker, draws, reads keys and sets the cancel flag;
// the worker only builds, reporting its progress in atomics and its result under the mutex, in
// an object it shares. Nothing escapes the worker (a failure is its result). Every way out of the
// watching, the program's end included, cancels it and joins it once it has ended: a cancelled
// worker that has not ended within a moment is handed to the background (background_removal.h),
// which the program's end (for a bounded time) and the next build wait for.
#pragma once

#include <string>

#include "browse/jobs/index_build_job.h"
#include "wordlist/indexing/index_builder.h"

// How long a build runs before its progress panel appears, and how often the panel is redrawn.
inline constexpr double progressPanelDelay = 0.5;
inline constexpr double progressRedrawSeconds = 0.2;

// Builds indexPath from wordlistPath with buildLineIndex on a worker thread. Meanwhile the window's
// events are handled; after progressPanelDelay the progress panel shows (with the warnings of
// tarvolique-index build when the list's first lines are not in the layout), and a press of Esc
// cancels the build (the result is then cancelled and no file is left behind). Q, and every other
// end of the program (console::ProgramEnding), stops the build and removes its file on the way out.
//
// Threads: one worker runs the build and only writes the progress figures and the result; it is
// joined before this returns or the exception passes, unless it is still ending a moment after
// it was cancelled (by Esc or by the program's end): then it ends in the background, and its file
// is gone once finishBackgroundRemovals returns. The program's thread never waits on it for
// longer than that moment. A build of the same files that a lookup left running in `slot` is
// watched instead of a new one; it leaves the slot.
IndexBuildResult buildWhileWatching(const std::string& wordlistPath, const std::string& indexPath,
                                    IndexBuildSlot* slot = nullptr);
