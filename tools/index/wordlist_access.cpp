#include "wordlist_access.h"

#include <algorithm>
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

void BrowserRowWriter::append(std::string& out, const Entry& entry, EntryNumber n) {
    const size_t start = out.size();
    // The counter's digits counted on from the right, over its commas; a carry out of its
    // first digit, or another entry than the next, formats it anew.
    bool counted = n == counted_ + 1 && !counter_.empty();
    if (counted) {
        size_t i = counter_.size();
        for (;;) {
            if (i == 0) {
                counted = false;
                break;
            }
            char& c = counter_[--i];
            if (c == ',') continue;
            if (c != '9') {
                ++c;
                break;
            }
            c = '0';
        }
    }
    if (!counted) counter_ = formatEntryNumber(n);
    counted_ = n;
    out += counter_;
    out += "  ";
    const std::string_view text = entryText(entry);
    if (std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; }))
        out += text; // a character a byte: no padding
    else
        appendInByteColumns(out, text);
    const uint32_t code = uint32_t(1) << 24 | uint32_t(uint8_t(entry.bytes[0])) << 16 |
                          uint32_t(uint8_t(entry.bytes[1])) << 8 | uint8_t(entry.bytes[2]);
    const size_t slot = (code * 2654435761u) >> 20 & ((1u << 12) - 1);
    if (codes_[slot] != code) {
        codes_[slot] = code;
        columns_[slot] = corpusColumnFor(std::string_view(entry.bytes, recordLength));
    }
    out += columns_[slot];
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
