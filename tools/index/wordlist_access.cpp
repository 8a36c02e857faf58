// The tool's door to the word-list library: opening, building and checking.
#include "wordlist_access.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::string_view wordsText(const Entry& entry) {
    return wordsTextOf(entry.bytes);
}

std::string_view wordsTextOf(const char* record) {
    std::string_view text = recordText(record);
    text.remove_prefix(std::min(text.size(), wordStart)); // the code and its spaces
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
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

namespace {
// Where the counter's last digit stands in its second word, as the machine orders a word's bytes.
constexpr int lastDigitByte = int(counterBytes - 1 - 8);
constexpr int lastDigitShift =
    (std::endian::native == std::endian::little ? lastDigitByte : 7 - lastDigitByte) * 8;
} // namespace

void BrowserRowWriter::countTo(EntryNumber n) {
    // The counter's digits counted on from the right, over its commas; a carry out of its first
    // digit, or another entry than the next, formats it anew.
    if (n == counted_ + 1 && counted_ >= 0) {
        char digits[16];
        std::memcpy(digits, &counterLow_, 8);
        std::memcpy(digits + 8, &counterHigh_, 8);
        for (size_t i = counterBytes; i-- > 0;) {
            char& c = digits[i];
            if (c == ',') continue;
            if (c != '9') {
                ++c;
                std::memcpy(&counterLow_, digits, 8);
                std::memcpy(&counterHigh_, digits + 8, 8);
                counted_ = n;
                return;
            }
            c = '0';
        }
    }
    char digits[16] = {};
    const std::string text = formatEntryNumber(n);
    std::memcpy(digits, text.data(), counterBytes);
    digits[counterBytes] = ' ';
    digits[counterBytes + 1] = ' ';
    std::memcpy(&counterLow_, digits, 8);
    std::memcpy(&counterHigh_, digits + 8, 8);
    counted_ = n;
}

char* BrowserRowWriter::writeCounter(char* at, EntryNumber n) {
    // Most steps change the last digit only: one add to the word that holds it.
    if (n == counted_ + 1 && counted_ >= 0 && uint8_t(counterHigh_ >> lastDigitShift) != '9') {
        counterHigh_ += uint64_t(1) << lastDigitShift;
        counted_ = n;
    } else {
        countTo(n);
    }
    std::memcpy(at, &counterLow_, 8); // the counter and two spaces
    std::memcpy(at + 8, &counterHigh_, 8);
    return at + counterBytes + 2;
}

char* BrowserRowWriter::writeColumn(char* start, char* at, const char* record) {
    const Column& column = columnOf(record);
    std::memcpy(at, column.bytes, columnRoom); // whole: a fixed copy, the rest written over
    at += column.length;
    if (column.endsInSpace)
        while (at > start && at[-1] == ' ')
            --at;
    *at++ = '\n';
    return at;
}

char* BrowserRowWriter::write(char* at, const char* record, EntryNumber n) {
    if (wordsOnly_) {
        const std::string_view text = wordsTextOf(record);
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\n';
        return at + text.size() + 1;
    }
    char* const start = at;
    at = writeCounter(at, n);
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
    return writeColumn(start, at, record);
}

char* BrowserRowWriter::writeLine(char* at, const char* line, int64_t length, EntryNumber n) {
#if defined(__SSE2__)
    if (wordsOnly_) return writeFormed(at, line, length, n);
    // The common line: ASCII, without CR, within the text's 45 bytes. Its record's text is the
    // line padded with spaces to 45 bytes, formed here 16 bytes at a time.
    if (length <= lineWidth) {
        const __m128i keep = _mm_set1_epi8(char(length));
        const __m128i spaces = _mm_set1_epi8(' ');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i firstPlaces =
            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m128i text[3];
        int unusual = 0;
        for (int k = 0; k < 3; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * k));
            const __m128i place = _mm_add_epi8(firstPlaces, _mm_set1_epi8(char(16 * k)));
            const __m128i inLine = _mm_cmpgt_epi8(keep, place);
            const __m128i lineBytes = _mm_and_si128(inLine, bytes);
            // A byte of 128 or more, or a CR, within the line: the general way.
            unusual |= _mm_movemask_epi8(
                _mm_or_si128(lineBytes, _mm_and_si128(inLine, _mm_cmpeq_epi8(bytes, cr))));
            text[k] = _mm_or_si128(lineBytes, _mm_andnot_si128(inLine, spaces));
        }
        if (unusual == 0) {
            char* const start = at;
            at = writeCounter(at, n);
            for (int k = 0; k < 3; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * k), text[k]);
            // The text begins with the record's corpus code.
            return writeColumn(start, at + lineWidth, at);
        }
    }
#endif
    return writeFormed(at, line, length, n);
}

char* BrowserRowWriter::writeFormed(char* at, const char* line, int64_t length, EntryNumber n) {
    char record[recordLength];
    formRecord(std::string_view(line, size_t(length)), record);
    return write(at, record, n);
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
