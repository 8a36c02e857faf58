#include "wordlist_access.h"

#include <cstring>

#include "wordlist/character_columns.h"
#include "wordlist/corpus_legend.h"
#include "wordlist/entry_number.h"
#include "wordlist/jump_search.h"

namespace index_tool {

bool openIndex(const std::string& path, IndexReader& reader) {
    reader.handle = openLineIndex(path);
    reader.count = reader.handle.entryCount;
    return reader.handle.isOpen();
}

void closeIndex(IndexReader& reader) {
    closeLineIndex(reader.handle);
    reader.count = 0;
}

Entry entryAt(const IndexReader& reader, EntryNumber n) {
    return fetchEntry(reader.handle, n);
}

EntryNumber startEntryFor(const IndexReader& reader, std::string_view text) {
    return jumpSearchSilent(reader.handle, reader.count, searchTextFor(text));
}

bool entryMatches(const Entry& entry, std::string_view text) {
    return entryKey(entry) == searchTextFor(text);
}

std::string browserRow(const Entry& entry, EntryNumber n) {
    // The corpus name begins with a space; an unknown code has none.
    // Multi-byte characters take one column each: the corpus names stay in one column.
    std::string row = formatEntryNumber(n) + "  " + inByteColumns(entryText(entry)) +
                      std::string(corpusNameFor(std::string_view(entry.bytes, recordLength)));
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

void recordOfLine(std::string_view line, char* record) {
    formRecord(line, record);
}

std::string keyOfRecord(const char* record) {
    Entry entry;
    std::memcpy(entry.bytes, record, size_t(recordLength));
    return entryKey(entry);
}

int compareLineKeys(std::string_view a, std::string_view b) {
    return compareKeys(a, b);
}

bool legendKnows(std::string_view code) {
    return !corpusNameFor(code).empty();
}

IndexBuildResult buildIndex(const std::string& listPath, const std::string& indexPath,
                            const IndexBuildProgress& progress) {
    return buildLineIndex(listPath, indexPath, progress);
}

} // namespace index_tool
