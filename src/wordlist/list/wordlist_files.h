// The names the word list and its line index go by, in the directory the program works in.
#pragma once

#include <cstdint>

inline constexpr const char* wordlistName =
    "Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted";
inline constexpr const char* lineIndexName =
    "Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted.ind";
// Lines of the full revision of the list.
inline constexpr int64_t fullRevisionLines = 1005624651;
