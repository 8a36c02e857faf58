// The one door from tarvolique-index's commands to the viewer's word-list code: the library
// headers the commands use are included here and nowhere else in tools/index/, and these few
// functions wrap the build pass, the line index opened for reading, the jump search, the
// browser's row and a list line as the index stores it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/link_target.h"
#include "fileio/regular_file.h"
#include "wordlist/indexing/build_room.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/indexing/list_sorter.h"
#include "wordlist/indexing/progress_figures.h"
#include "wordlist/indexing/time_left.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/key_order.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/line_layout.h"
#include "wordlist/list/list_lines.h"
#include "wordlist/list/record_key.h"
#include "wordlist/list/record_reader.h"
#include "wordlist/list/records.h"
#include "wordlist/list/word_line.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/anagram_index.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/pattern/block_match.h"
#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/anagram_search.h"
#include "wordlist/scan/corpus_counts.h"
#include "wordlist/scan/list_blocks.h"
#include "wordlist/scan/match_records.h"
#include "wordlist/scan/match_scan.h"

namespace index_tool {

// The line index open for reading, with the number of whole records it holds.
struct IndexReader {
    LineIndex handle;
    int64_t count = 0;
};

// Opens the line index at `path`, which is the viewer's index name in the current folder.
bool openIndex(const std::string& path, IndexReader& reader);
void closeIndex(IndexReader& reader);
Entry entryAt(const IndexReader& reader, EntryNumber n);

// The entry the viewer's browser opens on for `text`: the first one whose key equals it, or
// the one the binary search ends on.
EntryNumber startEntryFor(const IndexReader& reader, std::string_view text);
// Whether the entry's key equals `text` as the viewer compares them (A-Z lower-cased first).
bool entryMatches(const Entry& entry, std::string_view text);
// The browser's row for entry n: its counter, its text and its corpus name (the code itself for
// a code no corpus has), without trailing spaces.
std::string browserRow(const Entry& entry, EntryNumber n);
// The entry's word as the browser shows it (its text from byte 15 on, the corpus code before it
// left out), without the spaces that pad it: find, grep and anagram --words print it alone.
std::string_view wordsText(const Entry& entry);
// The same for a record read in place.
std::string_view wordsTextOf(const char* record);
// The same, appended to out.
void appendBrowserRow(std::string& out, const Entry& entry, EntryNumber n);
// The same rows for many entries, most often one after another (grep's output), written into a
// buffer: the counter of the row before counted on by one, each corpus's column looked up once,
// an ASCII text copied as it is.
class BrowserRowWriter {
  public:
    // With `wordsOnly`, a row is the entry's text alone (wordsText), for a pipe.
    explicit BrowserRowWriter(bool wordsOnly = false) : wordsOnly_(wordsOnly) {}

    // The most bytes one row takes with its LF: counter, two spaces, a text of 45 bytes with a
    // space for each byte its characters save, the longest corpus name.
    static constexpr size_t mostRowBytes = 256;
    // Writes the row of the record of entry n and an LF at `at`, which has room for
    // mostRowBytes; gives the end of what it wrote.
    char* write(char* at, const char* record, EntryNumber n);
    // The same for the record formRecord makes of a line of `length` bytes (as the record keeps
    // it: without its LF, or its CR before the LF) at `line`, which has 48 bytes readable.
    char* writeLine(char* at, const char* line, int64_t length, EntryNumber n);

  private:
    static constexpr size_t columnRoom = 128;
    // A corpus column, kept in a fixed buffer so that a row copies it whole in a few moves.
    struct Column {
        uint32_t code = 0; // its three bytes and 1 << 24 (0: no column yet)
        uint32_t length = 0;
        bool endsInSpace = false; // the row is then cut back over its trailing spaces
        char bytes[columnRoom];
    };
    // The column of the record's corpus code, looked up in the legend the first time.
    const Column& columnOf(const char* record) {
        const uint32_t code = uint32_t(1) << 24 | uint32_t(uint8_t(record[0])) << 16 |
                              uint32_t(uint8_t(record[1])) << 8 | uint8_t(record[2]);
        Column& column = columns_[(code * 2654435761u) >> 20 & ((1u << 12) - 1)];
        if (column.code != code) fillColumn(column, code, record);
        return column;
    }
    static void fillColumn(Column& column, uint32_t code, const char* record);
    // The row of the record formed from the line, the general way.
    char* writeFormed(char* at, const char* line, int64_t length, EntryNumber n);
    // Makes the counter that of entry n.
    void countTo(EntryNumber n);
    // The counter of entry n and two spaces; gives the end.
    char* writeCounter(char* at, EntryNumber n);
    // The corpus column of the record (whose first three bytes suffice) at `at`, then the LF, with
    // the trailing spaces of the row that begins at `start` cut; gives the end.
    char* writeColumn(char* start, char* at, const char* record);
    // The counter of entry `counted_` and two spaces, in two words: built in registers and
    // stored whole, never read back a byte at a time.
    uint64_t counterLow_ = 0, counterHigh_ = 0;
    EntryNumber counted_ = -1;
    bool wordsOnly_;
    Column columns_[1 << 12]; // by the hash of a corpus code
    std::string padded_;      // a text in columns, when it has multi-byte characters
};

// The 47-byte record the index holds for a list line; the first 47 bytes of the line suffice.
void recordOfLine(std::string_view line, char* record);
// The key the viewer derives from a record, and the order of keys.
std::string keyOfRecord(const char* record);
int compareLineKeys(std::string_view a, std::string_view b);
// Whether the corpus legend has a row for the three-letter code.
bool legendKnows(std::string_view code);

// The viewer's build pass, from the word list at `listPath` to the index at `indexPath`; it
// stops, leaving nothing behind, once `stop` is set.
IndexBuildResult buildIndex(const std::string& listPath, const std::string& indexPath,
                            const IndexBuildProgress& progress, const std::atomic<bool>* stop);
// Before the build: whether its index fits, making room by removing an index not the list's.
using ::makeRoomForIndex;

} // namespace index_tool
