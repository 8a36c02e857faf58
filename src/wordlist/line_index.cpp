#include "wordlist/line_index.h"

#include <algorithm>
#include <cstring>

#include "wordlist/index_builder.h"

namespace {
constexpr size_t wordStart = 14; // byte 15, 0-based
constexpr size_t wordLength = 31;
} // namespace

void formRecord(std::string_view line, char* record) {
    const size_t width = size_t(lineWidth);
    const size_t kept = std::min(line.size(), size_t(recordLength));
    std::memcpy(record, line.data(), kept);
    if (kept <= width) {
        std::memset(record + kept, ' ', width - kept);
        record[width] = '\r';
        record[width + 1] = '\n';
    } else if (kept == width + 1) {
        record[width + 1] = '\r'; // the LF falls beyond the 47 bytes
    }
}

int compareKeys(std::string_view a, std::string_view b) {
    // char_traits<char> orders bytes as unsigned values, a prefix before the longer text.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int64_t existingEntryCount(const std::string& indexPath) {
    console::File file = console::openRecords(indexPath, recordLength);
    if (file == 0) return 0;
    const int64_t count = console::fileLength(file) / recordLength;
    console::closeFile(file);
    return count;
}

int64_t prepareLineIndex() {
    // An existing index is used as it is, for as many whole records as it holds. One without a
    // single whole record cannot be browsed: the error cue says so, as for a missing word list.
    if (console::fileExists(lineIndexName)) {
        const int64_t count = existingEntryCount(lineIndexName);
        if (count == 0) console::playTones(errorCue);
        return count;
    }
    IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName);
    if (!built.ok) {
        console::playTones(errorCue);
        return 0;
    }
    return built.records;
}

LineIndex openLineIndex() {
    return console::openRecords(lineIndexName, recordLength);
}

Entry fetchEntry(LineIndex index, EntryNumber n) {
    Entry entry{};
    console::readRecord(index, n, entry.bytes);
    return entry;
}

void closeLineIndex(LineIndex index) {
    if (index != 0) console::closeFile(index);
}

std::string entryKey(const Entry& entry) {
    size_t length = wordLength;
    while (length > 0 && entry.bytes[wordStart + length - 1] == ' ')
        --length;
    std::string key(entry.bytes + wordStart, length);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::string_view entryText(const Entry& entry) {
    const void* cr = std::memchr(entry.bytes, '\r', recordLength);
    if (!cr) return {};
    return std::string_view(entry.bytes, size_t(static_cast<const char*>(cr) - entry.bytes));
}

std::string_view corpusCode(const Entry& entry) {
    return std::string_view(entry.bytes, 3);
}
