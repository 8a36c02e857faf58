// The order of a word list's lines by key, as the jump search relies on it: the build compares
// each record's key with the one before it, and tells the first line out of order.
#pragma once

#include <cstdint>
#include <string>

// The first line whose key is below the key of the line before it; line 0 when none is.
struct KeyOrderBreak {
    int64_t line = 0; // 1-based
    std::string keyBefore, key;
    bool found() const { return line > 0; }
};

// compareKeys(keyOfRecord(a), keyOfRecord(b)) for two 47-byte records, without forming the keys:
// bytes 15 to 45, trailing spaces cut, A-Z lower-cased, compared as unsigned bytes.
int compareRecordKeys(const char* a, const char* b);

// "line N: expected a key from 'BEFORE' (line N-1) on, found 'KEY'", the words of
// tarvolique-index check; `keepUtf8` as quotedBytes takes it.
std::string keyOrderProblem(const KeyOrderBreak& order, bool keepUtf8 = false);

// The warning a build gives for it, "LIST: " before it when `listShown` is not empty: the problem
// and what a lookup in such a list does.
std::string keyOrderWarning(const KeyOrderBreak& order, const std::string& listShown,
                            bool keepUtf8 = false);
