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

namespace {

constexpr size_t counterBytes = 13;
static_assert(counterBytes + 2 + size_t(lineWidth) * 2 + legendRowLength + 1 <=
                  BrowserRowWriter::mostRowBytes &&
              legendRowLength <= 128);

// Whether the n bytes at p are all below 128, eight at a time.
bool asciiOnly(const char* p, size_t n) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i)
        high |= uint8_t(p[i]);
    return (high & 0x8080808080808080u) == 0;
}

} // namespace

void BrowserRowWriter::fillColumn(Column& column, uint32_t code, const char* record) {
    const std::string text = corpusColumnFor(std::string_view(record, size_t(recordLength)));
    column.code = code;
    column.length = uint32_t(std::min(text.size(), columnRoom));
    column.endsInSpace = text.empty() || text.back() == ' ';
    std::memcpy(column.bytes, text.data(), column.length);
}

char* BrowserRowWriter::write(char* at, const char* record, EntryNumber n) {
    char* const start = at;
    // The counter's digits counted on from the right, over its commas; a carry out of its
    // first digit, or another entry than the next, formats it anew.
    bool counted = n == counted_ + 1 && counted_ >= 0;
    if (counted) {
        size_t i = counterBytes;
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
    if (!counted) {
        const std::string text = formatEntryNumber(n);
        std::memcpy(counter_, text.data(), counterBytes);
        counter_[counterBytes] = ' ';
        counter_[counterBytes + 1] = ' ';
    }
    counted_ = n;
    std::memcpy(at, counter_, sizeof counter_); // the counter and two spaces
    at += counterBytes + 2;
    const size_t length = recordText(record).size();
    if (asciiOnly(record, length)) {
        // A character a byte: no padding. The whole record is copied, its text kept.
        std::memcpy(at, record, size_t(recordLength));
        at += length;
    } else {
        padded_.clear();
        appendInByteColumns(padded_, std::string_view(record, length));
        std::memcpy(at, padded_.data(), padded_.size());
        at += padded_.size();
    }
    const Column& column = columnOf(record);
    std::memcpy(at, column.bytes, columnRoom); // whole: a fixed copy, the rest written over
    at += column.length;
    if (column.endsInSpace)
        while (at > start && at[-1] == ' ')
            --at;
    *at++ = '\n';
    return at;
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
