// Building the n-gram index of a list from its line index (ngram_format.h). The index is read
// in order, one run of equal keys at a time (their grams are the same); each gram's current
// run of consecutive entries (a key length's too) is kept open until an entry without the gram
// ends it, and then
// its token is encoded straight onto the gram's own list. A gram found in more keys than the
// limit keeps only its count. When the lists held pass a memory budget they are written to a
// scratch file as one chunk, in code order; at the end the chunks (the last one straight from
// memory) are merged gram by gram: a chunk's lists only need appending to the chunks before
// them, as a gram's runs end in list order. The file does not depend on the chunks' size.
// Memory stays under the budget (448 MiB of lists) and the tables of at most about half a
// million grams a part, for any list; a list of 100 million words never touches the scratch file
// with its lists. Last, the anagram stage (anagram_build.h) writes its section after the lists.
//
// Threads: a long list is read in two parts at once (the first half and the second), each
// with its own tables and chunks, the first on the caller's thread and the second on a thread
// of its own; each part's reads come from a BlockReader's thread a few blocks ahead
// (block_reader.h). The parts share only the files, at offsets each writes alone, the scratch
// file's end (under a mutex) and atomics; both are joined before the merge, on the caller's
// thread, and on every way out. A gram's run that spans the two halves gives two tokens,
// which decode to the same entries. Progress is reported on the caller's thread only.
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

class ReadArbiter;

struct NgramBuildOptions {
    // Ended runs of grams (consecutive entries that hold one) held in memory before they are
    // written out as a chunk: at least 16; 0, as many as the memory budget takes.
    int64_t chunkGrams = 0;
    // Parts of the index read at once: 1 or more; 0, two for a long list on two cores.
    int parts = 0;
    // Bytes of memory for the lists held, all parts together (a part that fills its share
    // writes a chunk): at least 4 KiB; 0, 448 MiB.
    int64_t listMemory = 0;
    // Grams a part keeps tables for at once: past it the part ends every open run, writes its
    // lists out as a chunk and starts its tables again; at least 64; 0, about half a million.
    int64_t partGrams = 0;
    // A gram in more keys than this has no list; 0: an eighth of the entries, at least 4096.
    int64_t commonLimit = 0;
    // Keys a part holds in memory for the anagram section before it writes them to the scratch
    // file, sorted: at least 16; 0, 2 Mi (32 MiB).
    int64_t anagramItems = 0;
    // Asked before each block read and each stretch of lists written (the reads of someone
    // waiting go first); none by default.
    ReadArbiter* turns = nullptr;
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
