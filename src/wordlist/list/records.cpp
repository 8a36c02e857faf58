// One list line as its 47-byte record; an entry's key, text and corpus code; the order of keys.
#include "wordlist/list/records.h"

#include <algorithm>
#include <cstring>

#include "wordlist/list/ascii_case.h"

void formRecord(std::string_view line, char* record) {
    const size_t kept = std::min(line.size(), size_t(recordLength));
    std::memcpy(record, emptyRecord, size_t(recordLength));
    std::memcpy(record, line.data(), kept);
    if (kept == size_t(lineWidth) + 1) record[lineWidth + 1] = '\r'; // the LF falls beyond
}

std::string entryKey(const Entry& entry) {
    size_t length = wordLength;
    while (length > 0 && entry.bytes[wordStart + length - 1] == ' ')
        --length;
    return asciiLowerCase(std::string_view(entry.bytes + wordStart, length));
}

std::string_view entryText(const Entry& entry) {
    return recordText(entry.bytes);
}

std::string_view recordText(const char* record) {
    const void* cr = std::memchr(record, '\r', recordLength);
    if (!cr) return std::string_view(record, size_t(lineWidth));
    return std::string_view(record, size_t(static_cast<const char*>(cr) - record));
}

std::string_view corpusCode(const Entry& entry) {
    return std::string_view(entry.bytes, 3);
}

int compareKeys(std::string_view a, std::string_view b) {
    // char_traits<char> orders bytes as unsigned values, a prefix before the longer text.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
