// Opening a file for reading without ever waiting: a FIFO, a device or a socket under the name of
// the word list, an index or a font would block the open or the reads for ever, so only a regular
// file is opened, and the open itself does not block. Every file the programs read goes through
// here.
#pragma once

#include <string>

#include "fileio/posix_file.h"

// Opens `path` read-only when it is a regular file (or a link to one). On failure the
// descriptor is closed and `why` holds the reason: the system's text for the error, "Is a
// directory", or "not a regular file".
FileDescriptor openRegularFile(const std::string& path, std::string& why);

// For a name that is a symbolic link to nothing: says so, naming the target ("a dangling link to
// /disk/x (No such file or directory)"). Empty for anything else.
std::string danglingLinkProblem(const std::string& path);
