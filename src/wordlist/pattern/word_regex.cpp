// A regular expression compiled by RE2 over folded keys, with the literals FilteredRE2 finds in it.
#include "wordlist/pattern/word_regex.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "text/utf8.h"
#include "wordlist/pattern/match_set.h"

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isUpper(char32_t c) {
    return c >= 'A' && c <= 'Z';
}

// Folds one expression; `at` walks it.
class CaseFolder {
  public:
    explicit CaseFolder(std::string_view e) : e_(e) {}

    std::string fold() {
        while (at_ < e_.size()) {
            const char c = e_[at_];
            if (c == '\\')
                escape();
            else if (c == '[')
                charClass();
            else if (c == '(' && at_ + 1 < e_.size() && e_[at_ + 1] == '?')
                copyThrough(":)>"); // flags and group names stand as written
            else
                out_ += lowerAscii(e_[at_++]);
        }
        return out_;
    }

  private:
    // Copies up to and with the first of `ends`.
    void copyThrough(std::string_view ends) {
        const size_t end = e_.find_first_of(ends, at_);
        const size_t stop = end == std::string_view::npos ? e_.size() : end + 1;
        out_.append(e_.substr(at_, stop - at_));
        at_ = stop;
    }

    // An escape, as written, but the letters of \Q...\E, which are literal.
    void escape() {
        if (at_ + 1 >= e_.size()) {
            out_ += e_[at_++];
            return;
        }
        const char c = e_[at_ + 1];
        if (c == 'Q') {
            out_ += "\\Q";
            at_ += 2;
            const size_t end = e_.find("\\E", at_);
            const size_t stop = end == std::string_view::npos ? e_.size() : end;
            for (; at_ < stop; ++at_)
                out_ += lowerAscii(e_[at_]);
            if (end != std::string_view::npos) {
                out_ += "\\E";
                at_ += 2;
            }
            return;
        }
        out_.append(e_.substr(at_, 2));
        at_ += 2;
        if ((c == 'p' || c == 'P' || c == 'x') && at_ < e_.size() && e_[at_] == '{')
            copyThrough("}");
        else if ((c == 'p' || c == 'P') && at_ < e_.size())
            out_ += e_[at_++]; // \pL
    }

    // The character at at_, unescaped: its code point, and at_ moved past it.
    char32_t take() {
        const Utf8Char ch = utf8CharAt(e_, at_);
        out_.append(e_.substr(at_, ch.length));
        at_ += ch.length;
        return ch.codePoint;
    }

    void charClass() {
        out_ += e_[at_++];
        if (at_ < e_.size() && e_[at_] == '^') out_ += e_[at_++];
        bool first = true; // a ']' first in the class is one of its characters
        while (at_ < e_.size() && (first || e_[at_] != ']')) {
            first = false;
            if (e_.compare(at_, 2, "[:") == 0) {
                const size_t end = e_.find(":]", at_ + 2);
                if (end != std::string_view::npos) {
                    out_.append(e_.substr(at_, end + 2 - at_));
                    at_ = end + 2;
                    continue;
                }
            }
            if (e_[at_] == '\\') {
                escape();
                // A range from an escape stands as written.
                if (rangeFollows()) {
                    out_ += e_[at_++];
                    if (e_[at_] == '\\')
                        escape();
                    else
                        take();
                }
                continue;
            }
            const size_t loAt = out_.size();
            const char32_t lo = take();
            if (!rangeFollows()) {
                if (isUpper(lo)) out_[loAt] = lowerAscii(out_[loAt]);
                continue;
            }
            out_ += e_[at_++]; // '-'
            if (e_[at_] == '\\') {
                escape();
                continue;
            }
            const char32_t hi = take();
            // The range stays; its A-Z part is added as a-z, which the keys hold instead.
            const char32_t from = std::max<char32_t>(lo, 'A'), to = std::min<char32_t>(hi, 'Z');
            if (from <= to) {
                out_ += char(from - 'A' + 'a');
                out_ += '-';
                out_ += char(to - 'A' + 'a');
            }
        }
        if (at_ < e_.size()) out_ += e_[at_++];
    }

    bool rangeFollows() const {
        return at_ + 1 < e_.size() && e_[at_] == '-' && e_[at_ + 1] != ']';
    }

    std::string_view e_;
    size_t at_ = 0;
    std::string out_;
};

RE2::Options regexOptions() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingUTF8);
    o.set_log_errors(false);
    o.set_case_sensitive(true);
    return o;
}

// Whether the expression could match a character that RE2 lower-cases into ASCII (the Kelvin
// sign into k, the dotted capital I into i): FilteredRE2 gives its strings lower-cased so, and
// a key holding such a character does not hold their ASCII letter.
bool mayMatchCaseToAscii(std::string_view folded) {
    if (std::any_of(folded.begin(), folded.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        return true;
    for (size_t at = 0; at + 1 < folded.size(); ++at) {
        if (folded[at] == '\\') {
            const char c = folded[at + 1];
            if (c == 'x' || c == 'p' || c == 'P') return true;
            ++at;
        } else if (folded[at] == '(' && folded[at + 1] == '?') {
            const size_t end = folded.find_first_of(":)>", at);
            if (folded.substr(at, end - at).find('i') != std::string_view::npos) return true;
        }
    }
    return false;
}

// The parts of an atom that a key holding it surely holds as they stand: its runs of printable
// ASCII of two bytes or more, cut at the letters k and i as well when `caseToAscii`.
std::vector<std::string> sureRuns(std::string_view atom, bool caseToAscii) {
    std::vector<std::string> runs;
    std::string run;
    const auto end = [&] {
        if (run.size() >= 2) runs.push_back(run);
        run.clear();
    };
    for (const char c : atom) {
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F || (caseToAscii && (c == 'k' || c == 'i')))
            end();
        else
            run += c;
    }
    end();
    return runs;
}

// Whether the expression looks past the key's own text when its key is one line of many:
// \A and \z mean the text's ends, \C may match the LF, a flag group may turn multi-line off.
bool looksPastTheKey(std::string_view folded) {
    for (size_t at = 0; at + 1 < folded.size(); ++at) {
        if (folded[at] == '\\') {
            const char c = folded[at + 1];
            if (c == 'A' || c == 'z' || c == 'C') return true;
            ++at;
        } else if (folded[at] == '(' && folded[at + 1] == '?') {
            const size_t end = folded.find_first_of(":)>", at);
            if (folded.substr(at, end - at).find('m') != std::string_view::npos) return true;
        }
    }
    return false;
}

// Atoms enough for every subset to be tried: the smallest sets that pass the filter.
constexpr size_t mostAtomsTried = 10;
constexpr size_t mostWays = 32;

} // namespace

std::string foldExpressionCase(std::string_view expression) {
    return CaseFolder(expression).fold();
}

WordRegex::WordRegex(std::string_view expression) : expression_(expression) {
    compile();
}

WordRegex::WordRegex(const WordRegex& other) : expression_(other.expression_) {
    compile();
}

WordRegex& WordRegex::operator=(const WordRegex& other) {
    if (this != &other) {
        expression_ = other.expression_;
        compile();
    }
    return *this;
}

WordRegex::~WordRegex() = default;

void WordRegex::KeyBlock::clear() {
    bytes_.clear();
    starts_.clear();
    apart_.clear();
}

void WordRegex::KeyBlock::add(const uint8_t* key, int length) {
    const std::string_view k(reinterpret_cast<const char*>(key), size_t(length));
    starts_.push_back(uint32_t(bytes_.size()));
    if (k.find('\n') != std::string_view::npos)
        apart_.emplace_back(uint32_t(starts_.size() - 1), std::string(k));
    else
        bytes_.append(k);
    bytes_ += '\n';
}

void WordRegex::KeyBlock::addField(const char* field, size_t length) {
    while (length > 0 && field[length - 1] == ' ')
        --length;
    starts_.push_back(uint32_t(bytes_.size()));
    const size_t at = bytes_.size();
    bytes_.resize(at + length + 1);
    char* out = bytes_.data() + at;
    for (size_t i = 0; i < length; ++i) {
        const char c = field[i];
        out[i] = char(c + ((unsigned(c) - 'A' < 26u) ? 'a' - 'A' : 0));
    }
    out[length] = '\n';
}

void WordRegex::matchBlock(const KeyBlock& keys, int64_t first, std::vector<EntryRun>& runs) const {
    if (keys.starts_.empty()) return;
    std::vector<uint32_t> matched;
    const re2::StringPiece text(keys.bytes_.data(), keys.bytes_.size() - 1); // the last LF cut
    re2::StringPiece match;
    size_t at = 0, line = 0;
    const size_t lines = keys.starts_.size();
    while (at <= text.size() && lines_->Match(text, at, text.size(), RE2::UNANCHORED, &match, 1)) {
        // A match is one whole line: it begins where a key does.
        const size_t start = size_t(match.data() - text.data());
        while (line < lines && keys.starts_[line] < start)
            ++line;
        if (line == lines) break;
        matched.push_back(uint32_t(line));
        if (++line == lines) break;
        at = keys.starts_[line];
    }
    if (!keys.apart_.empty()) {
        // A key apart is matched on its own; the empty key in its place decides nothing.
        const auto& apart = keys.apart_;
        std::vector<uint32_t> all;
        size_t k = 0;
        const auto takeApartBefore = [&](uint64_t end) {
            for (; k < apart.size() && apart[k].first < end; ++k)
                if (matches(apart[k].second)) all.push_back(apart[k].first);
        };
        for (const uint32_t m : matched) {
            takeApartBefore(m);
            if (k < apart.size() && apart[k].first == m) continue; // taken with the next
            all.push_back(m);
        }
        takeApartBefore(UINT64_MAX);
        matched.swap(all);
    }
    for (const uint32_t m : matched)
        appendEntry(runs, first + int64_t(m));
}

bool WordRegex::matches(std::string_view key) const {
    return re_ && RE2::FullMatch(re2::StringPiece(key.data(), key.size()), *re_);
}

void WordRegex::compile() {
    folded_ = foldExpressionCase(expression_);
    error_.clear();
    lines_.reset();
    literals_ = {};
    prefix_.clear();
    needle_.clear();
    re_ = std::make_unique<RE2>(re2::StringPiece(folded_), regexOptions());
    if (!re_->ok()) {
        error_ = re_->error();
        re_.reset();
        return;
    }
    if (!looksPastTheKey(folded_)) {
        RE2::Options o = regexOptions();
        o.set_never_nl(true);
        lines_ = std::make_unique<RE2>("(?m)^(?:" + folded_ + ")$", o);
        if (!lines_->ok()) lines_.reset();
    }

    std::string least, most;
    if (re_->PossibleMatchRange(&least, &most, 32)) {
        size_t common = 0;
        while (common < least.size() && common < most.size() && least[common] == most[common])
            ++common;
        prefix_ = least.substr(0, common);
    }

    re2::FilteredRE2 filter(2);
    int id = 0;
    if (filter.Add(folded_, regexOptions(), &id) != RE2::NoError) return;
    std::vector<std::string> atoms;
    filter.Compile(&atoms);
    const auto passes = [&](uint64_t mask) {
        std::vector<int> found, potential;
        for (size_t a = 0; a < atoms.size(); ++a)
            if (mask >> a & 1) found.push_back(int(a));
        filter.AllPotentials(found, &potential);
        return !potential.empty();
    };
    if (atoms.empty() || atoms.size() > 63 || passes(0)) return;

    // The smallest sets of atoms that let a key through; the atoms in all of them are required.
    std::vector<uint64_t> smallest;
    const uint64_t all = atoms.size() == 64 ? ~uint64_t(0) : (uint64_t(1) << atoms.size()) - 1;
    uint64_t required = all;
    if (atoms.size() <= mostAtomsTried) {
        std::vector<uint64_t> masks;
        for (uint64_t m = 1; m <= all; ++m)
            masks.push_back(m);
        std::stable_sort(masks.begin(), masks.end(), [](uint64_t x, uint64_t y) {
            return std::popcount(x) < std::popcount(y);
        });
        for (const uint64_t m : masks) {
            if (std::any_of(smallest.begin(), smallest.end(),
                            [&](uint64_t s) { return (s & m) == s; }))
                continue;
            if (passes(m)) smallest.push_back(m);
        }
        for (const uint64_t s : smallest)
            required &= s;
    } else {
        for (size_t a = 0; a < atoms.size(); ++a)
            if (passes(all & ~(uint64_t(1) << a))) required &= ~(uint64_t(1) << a);
    }

    const bool caseToAscii = mayMatchCaseToAscii(folded_);
    const auto stringsOf = [&](uint64_t mask) {
        std::vector<std::string> strings;
        for (size_t a = 0; a < atoms.size(); ++a)
            if (mask >> a & 1)
                for (std::string& run : sureRuns(atoms[a], caseToAscii))
                    strings.push_back(std::move(run));
        std::sort(strings.begin(), strings.end());
        strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
        return strings;
    };
    literals_.required = stringsOf(required);
    if (smallest.size() > 1 && smallest.size() <= mostWays) {
        for (const uint64_t s : smallest) {
            std::vector<std::string> way = stringsOf(s & ~required);
            if (way.empty()) { // a way with nothing to narrow by: no choice to make
                literals_.ways.clear();
                break;
            }
            literals_.ways.push_back(std::move(way));
        }
    }
    for (const std::string& s : literals_.required)
        if (s.size() > needle_.size()) needle_ = s;
}
