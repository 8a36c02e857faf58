// The build of the line index (and the n-gram index) in the list's folder, as `build` makes it:
// shared by the commands that write a list and then index it.
#pragma once

#include "list_files.h"
#include "output.h"

namespace index_tool {

// In the folder `files` entered: builds the line index from the word list, and with `ngrams` the
// n-gram index; `force` replaces indexes already there. Tells the user as `build` does and gives
// its exit status; a build stopped by a signal ends the process by that signal.
int buildInFolder(const ListFiles& files, bool force, bool ngrams, Output& out);

} // namespace index_tool
