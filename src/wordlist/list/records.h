// The line layout of the word list and of its line index: every line again as a fixed 47-byte
// record, and the key each record is sorted and searched by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int64_t recordLength = 47; // bytes of one index record
inline constexpr int64_t lineWidth = 45;    // a line's bytes kept before CR LF
inline constexpr size_t wordStart = 14;     // the word begins at byte 15 of a line
inline constexpr size_t wordLength = 31;    // bytes of the word that make the key

using EntryNumber = int64_t; // 1-based record number

struct Entry {
    char bytes[recordLength];
};

// The record of one word list line: the line padded with spaces to 45 bytes, then CR LF, the
// whole cut to 47 bytes (a 46-byte line keeps its CR only, a longer one neither).
void formRecord(std::string_view line, char* record);

// The padded terminator formRecord puts behind a line of no bytes, with one spare byte: the
// record cutter blends lines into it sixteen bytes at a time.
inline constexpr char emptyRecord[48] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ',  ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ',  ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\r', '\n', ' '};
static_assert(emptyRecord[lineWidth] == '\r' && emptyRecord[lineWidth + 1] == '\n' &&
              sizeof emptyRecord == recordLength + 1);

// The word of bytes 15 to 45, trailing spaces cut, A-Z lower-cased.
std::string entryKey(const Entry& entry);
// The line as the browser shows it: the record's bytes before its first CR, or its first 45
// bytes when it has none (the record of a line of 47 bytes or more).
std::string_view entryText(const Entry& entry);
// The same for a record's recordLength bytes at `record` (a record read in place).
std::string_view recordText(const char* record);
// The first three bytes: the corpus code.
std::string_view corpusCode(const Entry& entry);

// Keys in the program's order: unsigned bytes, a prefix before the longer key.
int compareKeys(std::string_view a, std::string_view b);
