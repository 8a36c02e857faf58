// The word list and its line index: every line of the list again as a 47-byte record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

inline constexpr const char* wordlistName =
    "Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted";
inline constexpr const char* lineIndexName =
    "Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted.ind";
inline constexpr int64_t recordLength = 47;
inline constexpr int64_t lineWidth = 45;
inline constexpr int64_t fullRevisionLines = 1005624651;
inline constexpr const char* errorCue = "L16V32O3g-g-<<d+";

using EntryNumber = int64_t;
using LineIndex = console::File; // 0 when no index is open

struct Entry {
    char bytes[recordLength];
};

// Builds the index when it is missing; returns the entry count (0 when there is no index).
int64_t prepareLineIndex();
LineIndex openLineIndex();
Entry fetchEntry(LineIndex index, EntryNumber n);
void closeLineIndex(LineIndex index);

std::string entryKey(const Entry& entry);
std::string_view entryText(const Entry& entry);
std::string_view corpusCode(const Entry& entry);

// The record of one word list line: the line padded with spaces to 45 bytes, then CR LF, the
// whole cut to 47 bytes (a 46-byte line keeps its CR only, a longer one neither).
void formRecord(std::string_view line, char* record);
// Keys in the program's order: unsigned bytes, a prefix before the longer key.
int compareKeys(std::string_view a, std::string_view b);
// The entry count of an existing index: its whole 47-byte records (0 when it cannot be read).
int64_t existingEntryCount(const std::string& indexPath);
