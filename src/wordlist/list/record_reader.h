// Positioned reads of 47-byte records with plain POSIX calls, for the threads that match.
#pragma once

#include <cstdint>

// Reads `count` records from entry `first` (1-based) of the open file into out
// (count * 47 bytes). Bytes beyond the end of the file read as zero bytes, as entries fetched
// there do. False on a read error.
bool readRecords(int fd, int64_t first, int64_t count, char* out);
