// The words of a rack of letters (anagram_letters.h) in the list, each with all of its entries:
// from the anagram section of the n-gram index beside the line index when it is there and the
// list's (the keys filed under the letters looked up, told apart by their records), else by
// reading every record of the line index. Either way the answer is exact: the index only
// narrows what is read. A rack with more sets of letters to look up than `mostLookups` (many
// blanks over a large alphabet, or a long rack with `within`) is answered by the reading too.
//
// Threads: findAnagrams runs on the caller's thread (the reading of the records takes one more,
// a block reader's, joined before it returns); `cancelled` may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wordlist/list/records.h"
#include "wordlist/ngram/anagram_letters.h"

struct AnagramWord {
    EntryNumber first = 0; // its first entry
    int64_t entries = 0;   // its entries, from the first one on
    int letters = 0;
    std::string records; // found in the list's own lines: the entries' records, one after another
};

struct AnagramAnswer {
    std::vector<AnagramWord> words; // in list order
    bool fromIndex = false;         // answered from the anagram section
    bool noIndex = false;           // no n-gram index beside the line index: the list was read
    std::string indexProblem;       // why the n-gram index there was not used; empty when it was
    bool failed = false;            // the line index could not be read (or no memory)
    int failure = 0;                // with failed: errno of why, when known
    bool cancelled = false;
};

struct AnagramSearchOptions {
    bool useIndex = true;
    int64_t mostLookups = int64_t(1) << 18;
};

// `indexPath` holds `entryCount` records and is its list's (the caller has made sure);
// `progress` (or none) is called now and then with the part of the records read, 0 to 1.
AnagramAnswer findAnagrams(const std::string& indexPath, int64_t entryCount,
                           const anagram::Rack& rack, const std::atomic<bool>& cancelled,
                           const std::function<void(double)>& progress = {},
                           const AnagramSearchOptions& options = {});

// The same over the word list's own lines, before its line index is built: each line is the
// record the index would hold for it, its entry number its place among the lines, and each word
// carries its entries' records. Never from the anagram section (noIndex is set).
AnagramAnswer findAnagramsInList(const std::string& listPath, const anagram::Rack& rack,
                                 const std::atomic<bool>& cancelled,
                                 const std::function<void(double)>& progress = {});
