// A pattern parsed into its segments, and a key matched against them by bytes or by characters.
#include "wordlist/pattern/pattern.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "text/utf8.h"
#include "wordlist/list/record_key.h"

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Every byte a character: the ASCII keys.
struct ByteChars {
    static constexpr bool ascii = true;
    bool boundary(int) const { return true; }
    int next(int at) const { return at + 1; }
};

// Characters as UTF-8 decodes them from the start of the key: start[i] says whether one
// begins at byte i (start[n] is always set).
struct Utf8Chars {
    static constexpr bool ascii = false;
    const bool* start;
    bool boundary(int at) const { return start[at]; }
    int next(int at) const {
        do
            ++at;
        while (!start[at]);
        return at;
    }
};

void markCharStarts(const uint8_t* key, int n, bool* start) {
    std::fill(start, start + n + 1, false);
    const std::string_view text(reinterpret_cast<const char*>(key), size_t(n));
    for (size_t at = 0; at < text.size(); at += utf8CharAt(text, at).length)
        start[at] = true;
    start[n] = true;
}

} // namespace

bool isPattern(std::string_view text) {
    return text.find_first_of("*#") != std::string_view::npos;
}

Pattern::Pattern(std::string_view text) : text_(text) {
    for (char& c : text_)
        c = lowerAscii(c);
    prefix_ = text_.substr(0, std::min(text_.find_first_of("*#"), text_.size()));

    // Split at '*' (a run of them is one), each piece into literal runs and '#'.
    std::vector<Segment> segments(1);
    for (size_t i = 0; i < text_.size();) {
        const char c = text_[i];
        Segment& s = segments.back();
        if (c == '*') {
            star_ = true;
            while (i < text_.size() && text_[i] == '*')
                ++i;
            segments.emplace_back();
        } else if (c == '#') {
            s.atoms.push_back({true, uint32_t(i), 1});
            ++s.minBytes;
            ++i;
        } else {
            const size_t end = std::min(text_.find_first_of("*#", i), text_.size());
            const Atom literal{false, uint32_t(i), uint32_t(end - i)};
            s.atoms.push_back(literal);
            s.minBytes += int(literal.length);
            if (literal.length > needle_.length) needle_ = literal;
            i = end;
        }
    }
    head_ = std::move(segments.front());
    if (star_) {
        tail_ = std::move(segments.back());
        for (size_t i = 1; i + 1 < segments.size(); ++i)
            if (!segments[i].atoms.empty()) middle_.push_back(std::move(segments[i]));
    }
}

Pattern::Pattern(std::string_view text, PatternSyntax syntax)
    : Pattern(syntax == PatternSyntax::regex ? std::string_view() : text) {
    if (syntax != PatternSyntax::regex) return;
    // No wildcard: the bounds and shortcuts below say nothing of the expression's keys.
    text_ = text;
    star_ = true;
    regex_.emplace(text);
    prefix_ = regex_->prefix();
}

std::string_view Pattern::needle() const {
    if (regex_) return regex_->needle();
    return std::string_view(text_).substr(needle_.offset, needle_.length);
}

bool Pattern::matchesEverything() const {
    if (regex_) return false; // '.*' leaves out keys that are not UTF-8
    return star_ && head_.atoms.empty() && middle_.empty() && tail_.atoms.empty();
}

int Pattern::fewestKeyBytes() const {
    int bytes = head_.minBytes + tail_.minBytes;
    for (const Segment& s : middle_)
        bytes += s.minBytes;
    return bytes;
}

int Pattern::mostKeyBytes() const {
    if (star_) return std::numeric_limits<int>::max();
    int bytes = 0;
    for (const Atom& a : head_.atoms)
        bytes += a.anyChar ? 4 : int(a.length); // a UTF-8 character has at most four bytes
    return bytes;
}

// Where the segment ends when it matches at byte `at` (a character start), else -1.
template <class Chars>
int Pattern::matchSegmentAt(const Segment& s, const uint8_t* key, int n, int at,
                            const Chars& chars) const {
    for (const Atom& a : s.atoms) {
        if (a.anyChar) {
            if (at >= n) return -1;
            at = chars.next(at);
        } else {
            if (a.length > uint32_t(n - at) ||
                std::memcmp(key + at, text_.data() + a.offset, a.length) != 0)
                return -1;
            at += int(a.length);
            if (!chars.boundary(at)) return -1; // the key's character goes on past the literal
        }
    }
    return at;
}

// The head at the start, each middle segment at its leftmost place after the one before, the
// tail at the end. Leftmost is enough: a segment takes a fixed number of characters, so an
// earlier place never leaves less room for the rest.
template <class Chars> bool Pattern::matchKey(const uint8_t* key, int n, const Chars& chars) const {
    int at = matchSegmentAt(head_, key, n, 0, chars);
    if (at < 0) return false;
    if (!star_) return at == n;
    for (const Segment& s : middle_) {
        int end = -1;
        for (int start = at; start + s.minBytes <= n; start = chars.next(start))
            if ((end = matchSegmentAt(s, key, n, start, chars)) >= 0) break;
        if (end < 0) return false;
        at = end;
    }
    if (tail_.atoms.empty()) return true;
    if constexpr (Chars::ascii) {
        const int start = n - tail_.minBytes;
        return start >= at && matchSegmentAt(tail_, key, n, start, chars) == n;
    } else {
        for (int start = at; start + tail_.minBytes <= n; start = chars.next(start))
            if (matchSegmentAt(tail_, key, n, start, chars) == n) return true;
        return false;
    }
}

bool Pattern::matchBytes(const uint8_t* key, int n, bool ascii) const {
    if (ascii) return matchKey(key, n, ByteChars{});
    constexpr int onStack = 64;
    if (n < onStack) {
        bool start[onStack];
        markCharStarts(key, n, start);
        return matchKey(key, n, Utf8Chars{start});
    }
    std::unique_ptr<bool[]> start(new bool[size_t(n) + 1]);
    markCharStarts(key, n, start.get());
    return matchKey(key, n, Utf8Chars{start.get()});
}

bool Pattern::matches(std::string_view key) const {
    if (regex_) return regex_->matches(key);
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    const bool ascii = std::all_of(bytes, bytes + key.size(), [](uint8_t b) { return b < 0x80; });
    return matchBytes(bytes, int(key.size()), ascii);
}

bool Pattern::matchesRecord(const char* record) const {
    uint8_t key[32];
    const RecordKey k = foldRecordKey(record, key);
    if (regex_)
        return regex_->matches(std::string_view(reinterpret_cast<char*>(key), size_t(k.length)));
    return matchBytes(key, k.length, k.ascii);
}
