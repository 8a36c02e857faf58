// Building the n-gram index of a list from its line index (ngram_format.h). The index is read
// in order, one run of equal keys at a time (their grams are the same); each gram's current
// run of consecutive entries is kept open until an entry without the gram ends it. Ended runs
// (the tokens of the posting lists) are taken in chunks: each chunk is sorted by gram with a
// counting sort and written to a scratch file, then the chunks are merged gram by gram; a
// chunk's lists only need appending to the chunks before them, as a gram's runs end in list
// order. The file does not depend on the chunks' size. Memory stays the same for any list
// (about 700 MiB at the most, far less for a list of words).
//
// Threads: the caller's thread goes through the index (read a few blocks ahead by a
// BlockReader's thread, block_reader.h) and gathers one chunk's runs while a second thread
// sorts and writes out the chunk before it; the caller hands a chunk over only once the
// sorting thread has finished the previous one and joins it before going on to the merge, and
// on every way out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct NgramBuildResult {
    bool ok = false;
    bool cancelled = false;
    int64_t entries = 0;   // entries indexed
    int64_t grams = 0;     // grams that occur
    int64_t fileBytes = 0; // of the n-gram index
    std::string error;     // why not, when not ok: names the file and the reason
};

struct NgramBuildOptions {
    // Runs of a gram (consecutive entries that hold it) kept for one chunk before it is sorted
    // and written out: 16 to 4 Mi.
    int64_t chunkGrams = int64_t(4) << 20;
    // A gram in more keys than this has no list; 0: an eighth of the entries, at least 4096.
    int64_t commonLimit = 0;
};

// Called now and then with the work done so far and the whole, in bytes of the line index: its
// read, then the merge counted as a second one.
using NgramBuildProgress = std::function<void(int64_t done, int64_t total)>;

// Builds ngramPath from the line index at indexPath, which must be the word list's at
// wordlistPath (the n-gram index is stamped as that list's, as the line index is). Written
// under a temporary name that takes the final one only once complete; `cancel` is looked at
// between blocks.
NgramBuildResult buildNgramIndex(const std::string& wordlistPath, const std::string& indexPath,
                                 const std::string& ngramPath,
                                 const NgramBuildProgress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr,
                                 const NgramBuildOptions& options = {});
