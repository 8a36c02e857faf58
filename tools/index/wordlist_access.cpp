#include "wordlist_access.h"

#include <cstring>

#include "wordlist/list/character_columns.h"
#include "wordlist/list/corpus_legend.h"
#include "wordlist/list/entry_number.h"
#include "wordlist/list/jump_search.h"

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
    std::string row;
    appendBrowserRow(row, entry, n);
    return row;
}

void appendBrowserRow(std::string& out, const Entry& entry, EntryNumber n) {
    // The corpus column begins with a space. Multi-byte characters take one column each: the
    // corpus names stay in one column.
    const size_t start = out.size();
    out += formatEntryNumber(n);
    out += "  ";
    appendInByteColumns(out, entryText(entry));
    out += corpusColumnFor(std::string_view(entry.bytes, recordLength));
    while (out.size() > start && out.back() == ' ')
        out.pop_back();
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
                            const IndexBuildProgress& progress, const std::atomic<bool>* stop) {
    return buildLineIndex(listPath, indexPath, progress, stop);
}

} // namespace index_tool
