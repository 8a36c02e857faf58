// Owners named in messages about files others may have put in the user's way.
#pragma once

#include <string>
#include <sys/types.h>

// "alice (uid 1001)", or "uid 1001" for a number with no account of its own.
std::string ownerName(uid_t uid);
