// Where a file written under a name really goes: a symbolic link at the name (a large index kept on
// another disk) is kept, and the file is written beside the file it points to, then renamed there.
#pragma once

#include <string>

// The path a new file for `path` is written to: `path` itself when it is no symbolic link, else
// the end of its chain of links (a relative target read from the link's own folder), which need
// not exist yet. Empty when the chain does not end (a loop, or more than 40 links).
std::string linkTarget(const std::string& path);
