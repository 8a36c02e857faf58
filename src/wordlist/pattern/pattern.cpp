// A pattern parsed into its pieces and segments, and a key matched against them by bytes or by
// characters.
#include "wordlist/pattern/pattern.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "text/utf8.h"
#include "wordlist/list/record_key.h"
#include "wordlist/list/records.h"

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A byte that begins no UTF-8 character stands for this plus the byte.
constexpr uint32_t loneByteBase = 0x110000;

uint32_t characterValue(const Utf8Char& c, uint8_t lead) {
    return c.valid ? uint32_t(c.codePoint) : loneByteBase + lead;
}

// The bytes of a character value, as a key holds it.
std::string bytesOf(uint32_t value) {
    std::string bytes;
    if (value >= loneByteBase)
        bytes.push_back(char(value - loneByteBase));
    else
        appendUtf8(bytes, char32_t(value));
    return bytes;
}

// One character of a class at text[at], a backslash before it taken off; `at` goes past it.
uint32_t readClassCharacter(std::string_view text, size_t& at) {
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    const Utf8Char c = utf8CharAt(text, at);
    const uint32_t value = characterValue(c, uint8_t(text[at]));
    at += c.length;
    return value;
}

// The class that text[at] ('[') opens and the place after its ']'; none when it is not
// well-formed: no ']' closes it, or a range runs downward. A ']' first in the set (after the
// '^' or '!' that negates it) is one of its characters, and so is a '-' first or last.
std::optional<std::pair<CharClass, size_t>> readClass(std::string_view text, size_t at) {
    CharClass c;
    size_t i = at + 1;
    if (i < text.size() && (text[i] == '^' || text[i] == '!')) {
        c.negated = true;
        ++i;
    }
    for (bool first = true; i < text.size(); first = false) {
        if (text[i] == ']' && !first) return std::pair{std::move(c), i + 1};
        const uint32_t low = readClassCharacter(text, i);
        uint32_t high = low;
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
            ++i;
            high = readClassCharacter(text, i);
            if (high < low) return std::nullopt;
        }
        c.ranges.push_back({low, high});
    }
    return std::nullopt;
}

// The characters a key may hold where the class stands, A-Z lower-cased as the n-gram index
// holds keys, when there are few of them.
std::vector<std::string> fewChoices(const CharClass& c) {
    if (c.negated) return {};
    std::vector<uint32_t> values;
    for (const CharClass::Range& r : c.ranges) {
        if (r.last - r.first >= PatternPiece::fewCharacters * 2) return {};
        for (uint32_t v = r.first; v <= r.last; ++v)
            values.push_back(v >= 'A' && v <= 'Z' ? v + 32 : v);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() > PatternPiece::fewCharacters) return {};
    std::vector<std::string> choices;
    for (uint32_t v : values)
        choices.push_back(bytesOf(v));
    return choices;
}

// The characters a backslash makes ordinary outside a class; before any other a backslash is
// itself, as words with one have always been looked up.
bool escapable(char c) {
    return c == '*' || c == '#' || c == '[' || c == ']' || c == '\\' || c == '@' || c == '~';
}

// The text as pieces: literal runs (escapes resolved), '#', classes and '*' (a run of them
// one).
std::vector<PatternPiece> readPieces(std::string_view text) {
    std::vector<PatternPiece> pieces;
    const auto literal = [&](char c) {
        if (pieces.empty() || pieces.back().kind != PatternPiece::literal)
            pieces.push_back({PatternPiece::literal, {}, {}, {}});
        pieces.back().bytes.push_back(c);
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '*') {
            if (pieces.empty() || pieces.back().kind != PatternPiece::star)
                pieces.push_back({PatternPiece::star, {}, {}, {}});
            ++i;
        } else if (c == '#') {
            pieces.push_back({PatternPiece::anyChar, {}, {}, {}});
            ++i;
        } else if (c == '\\' && i + 1 < text.size() && escapable(text[i + 1])) {
            literal(text[i + 1]);
            i += 2;
        } else if (c == '[') {
            auto parsed = readClass(text, i);
            if (!parsed) {
                literal(c);
                ++i;
                continue;
            }
            PatternPiece piece{PatternPiece::charClass, {}, std::move(parsed->first), {}};
            piece.choices = fewChoices(piece.members);
            pieces.push_back(std::move(piece));
            i = parsed->second;
        } else {
            literal(c);
            ++i;
        }
    }
    return pieces;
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

// The word field of a record as written, trailing spaces cut.
RecordKey recordWord(const char* record, uint8_t* key) {
    std::memcpy(key, record + wordStart, wordLength);
    int length = int(wordLength);
    while (length > 0 && key[length - 1] == ' ')
        --length;
    bool ascii = true;
    for (size_t i = 0; i < wordLength; ++i)
        ascii = ascii && key[i] < 0x80;
    return {length, ascii};
}

} // namespace

bool CharClass::has(uint32_t character) const {
    const auto inRanges = [&](uint32_t v) {
        for (const Range& r : ranges)
            if (v >= r.first && v <= r.last) return true;
        return false;
    };
    return inRanges(character) != negated;
}

bool isPattern(std::string_view text) {
    for (const PatternPiece& p : readPieces(text))
        if (p.kind != PatternPiece::literal) return true;
    return false;
}

std::string literalWord(std::string_view text) {
    std::string word;
    for (const PatternPiece& p : readPieces(text))
        word += p.bytes;
    return word;
}

Pattern::Pattern(std::string_view text, MatchOptions options)
    : text_(text), options_(std::move(options)), corpora_(options_.corpora) {
    std::sort(corpora_.begin(), corpora_.end());
    if (options_.syntax == PatternSyntax::regex) {
        // No wildcard: the bounds and shortcuts below say nothing of the expression's keys.
        star_ = true;
        regex_.emplace(text);
        prefix_ = regex_->prefix();
        needle_ = regex_->needle();
        return;
    }
    std::string source = text_;
    if (!options_.caseSensitive)
        for (char& c : source)
            c = lowerAscii(c);
    pieces_ = readPieces(source);
    for (const PatternPiece& p : pieces_) {
        if (p.kind != PatternPiece::literal) break;
        for (char c : p.bytes)
            prefix_.push_back(lowerAscii(c));
    }
    onlyNeedle_ = pieces_.size() == 3 && pieces_[0].kind == PatternPiece::star &&
                  pieces_[1].kind == PatternPiece::literal && pieces_[2].kind == PatternPiece::star;

    // Segments split at '*', each into literal runs, '#' and classes.
    std::vector<Segment> segments(1);
    for (const PatternPiece& p : pieces_) {
        Segment& s = segments.back();
        switch (p.kind) {
        case PatternPiece::star:
            star_ = true;
            segments.emplace_back();
            break;
        case PatternPiece::anyChar:
            s.atoms.push_back({Atom::anyChar, 0, 1});
            ++s.minBytes;
            break;
        case PatternPiece::charClass:
            s.atoms.push_back({Atom::charClass, uint32_t(classes_.size()), 1});
            classes_.push_back(p.members);
            ++s.minBytes;
            break;
        case PatternPiece::literal:
            s.atoms.push_back(
                {Atom::literal, uint32_t(literals_.size()), uint32_t(p.bytes.size())});
            literals_ += p.bytes;
            s.minBytes += int(p.bytes.size());
            if (p.bytes.size() > needle_.size()) needle_ = p.bytes;
            break;
        }
    }
    head_ = std::move(segments.front());
    if (star_) {
        tail_ = std::move(segments.back());
        for (size_t i = 1; i + 1 < segments.size(); ++i)
            if (!segments[i].atoms.empty()) middle_.push_back(std::move(segments[i]));
    }
}

bool Pattern::keepsCode(uint32_t code) const {
    return std::binary_search(corpora_.begin(), corpora_.end(), code);
}

bool Pattern::matchesEverything() const {
    if (regex_) return false; // '.*' leaves out keys that are not UTF-8
    return star_ && corpora_.empty() && head_.atoms.empty() && middle_.empty() &&
           tail_.atoms.empty();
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
        bytes += a.kind == Atom::literal ? int(a.length) : 4; // a UTF-8 character has at most 4
    return bytes;
}

// Where the segment ends when it matches at byte `at` (a character start), else -1.
template <class Chars>
int Pattern::matchSegmentAt(const Segment& s, const uint8_t* key, int n, int at,
                            const Chars& chars) const {
    for (const Atom& a : s.atoms) {
        switch (a.kind) {
        case Atom::anyChar:
            if (at >= n) return -1;
            at = chars.next(at);
            break;
        case Atom::charClass: {
            if (at >= n) return -1;
            uint32_t c = key[at];
            int next = at + 1;
            if constexpr (!Chars::ascii) {
                const Utf8Char u = utf8CharAt(
                    std::string_view(reinterpret_cast<const char*>(key), size_t(n)), size_t(at));
                c = characterValue(u, key[at]);
                next = at + int(u.length);
            }
            if (!classes_[a.offset].has(c)) return -1;
            at = next;
            break;
        }
        case Atom::literal:
            if (a.length > uint32_t(n - at) ||
                std::memcmp(key + at, literals_.data() + a.offset, a.length) != 0)
                return -1;
            at += int(a.length);
            if (!chars.boundary(at)) return -1; // the key's character goes on past the literal
            break;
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
    if (!keepsCorpus(record)) return false;
    uint8_t key[32];
    const RecordKey k = caseSensitive() ? recordWord(record, key) : foldRecordKey(record, key);
    if (regex_)
        return regex_->matches(std::string_view(reinterpret_cast<char*>(key), size_t(k.length)));
    return matchBytes(key, k.length, k.ascii);
}
