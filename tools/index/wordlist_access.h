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
#include "wordlist/build/build_room.h"
#include "wordlist/build/index_builder.h"
#include "wordlist/build/progress_figures.h"
#include "wordlist/build/time_left.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/line_layout.h"
#include "wordlist/list/record_reader.h"
#include "wordlist/list/records.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/pattern/pattern.h"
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
// The same, appended to out.
void appendBrowserRow(std::string& out, const Entry& entry, EntryNumber n);
// The same rows for many entries, most often one after another (grep's output): the counter
// of the row before counted on by one, each corpus's column looked up once.
class BrowserRowWriter {
  public:
    void append(std::string& out, const Entry& entry, EntryNumber n);

  private:
    std::string counter_; // the counter of entry `counted_`
    EntryNumber counted_ = -1;
    std::string columns_[1 << 12]; // by the hash of a corpus code: its column
    uint32_t codes_[1 << 12] = {}; // the code (its three bytes and 1 << 24) each column is of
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
