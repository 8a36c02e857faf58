// The line index opened for browsing: every entry is one positioned read of 47 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/list/records.h"

struct LineIndex {
    int fd = -1;             // -1 when no index is open
    int64_t entryCount = 0;  // whole records when it was opened
    std::string openProblem; // when not open: why (the system's text, or "not a regular file")
    bool isOpen() const { return fd >= 0; }
};

// Opens the index read-only; the result is not open when the file cannot be read or is a
// directory (openProblem says why). Its entry count is its whole records.
LineIndex openLineIndex(const std::string& path);
// Record n (1-based); bytes past the end of the file, and every byte of a record that cannot be
// read, read as 0.
Entry fetchEntry(const LineIndex& index, EntryNumber n);
// fetchEntry without waiting for the disk: false, and `entry` untouched, when the record's bytes
// are not in memory (they are then to be read by someone who may wait).
bool fetchEntryIfInMemory(const LineIndex& index, EntryNumber n, Entry& entry);
void closeLineIndex(LineIndex& index);
