// Opening the word list and its index for reading without ever waiting: a FIFO, a device or a
// socket under either name would block the open or the reads for ever, so only a regular file
// is opened, and the open itself does not block.
#pragma once

#include <string>

#include "fileio/posix_file.h"

// Opens `path` read-only when it is a regular file (or a link to one). On failure the
// descriptor is closed and `why` holds the reason: the system's text for the error, "Is a
// directory", or "not a regular file".
FileDescriptor openRegularFile(const std::string& path, std::string& why);
