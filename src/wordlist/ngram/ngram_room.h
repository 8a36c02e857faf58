// Whether an n-gram index fits beside its line index before a build writes a byte of it. The file
// comes to about a fourteenth of the line index; a list too long for the build's memory also
// needs a scratch file as large while it merges. Room for a fifth of the line index covers both.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/indexing/build_room.h"

// The room an n-gram build from a line index of `indexBytes` asks for.
int64_t ngramRoomNeeded(int64_t indexBytes);

// Empty when the n-gram index of the line index at indexPath fits where ngramPath goes (or the
// free space is unknown); otherwise why not, as "needs about 940.0 MB, 12.3 MB free".
std::string ngramRoomProblem(const std::string& indexPath, const std::string& ngramPath,
                             const FreeSpaceSource& freeSpace = freeSpaceOf);
