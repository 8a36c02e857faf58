// A pattern's grams: those of its literal runs, its ending, the ways past a '#' or a class
// between literal bytes, each way through a class of few characters, and its length when fixed.
#include "wordlist/ngram/ngram_plan.h"

#include <algorithm>
#include <string_view>

#include "text/utf8.h"
#include "wordlist/ngram/ngram_format.h"

using namespace ngram;

namespace {

// The pattern byte by byte as the index sees it: a literal byte (A-Z lower-cased, as the keys
// the index was built from), one character ('#' or a class) or '*'.
constexpr int one = -1, star = -2;
using Symbols = std::vector<int>;

bool isLiteral(int s) {
    return s >= 0;
}

// A class put in place by one of its characters: the piece's place and the character's bytes.
using Choice = std::pair<size_t, std::string_view>;

Symbols symbolsOf(const Pattern& pattern, const std::vector<Choice>& chosen = {}) {
    Symbols symbols;
    const std::vector<PatternPiece>& pieces = pattern.pieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const PatternPiece& p = pieces[i];
        const auto choice = std::find_if(chosen.begin(), chosen.end(),
                                         [&](const Choice& c) { return c.first == i; });
        if (choice != chosen.end()) {
            for (char c : choice->second)
                symbols.push_back(uint8_t(c));
            continue;
        }
        switch (p.kind) {
        case PatternPiece::literal:
            for (char c : p.bytes)
                symbols.push_back(uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
            break;
        case PatternPiece::star:
            symbols.push_back(star);
            break;
        default:
            symbols.push_back(one);
        }
    }
    return symbols;
}

// The grams of the literal runs and the ending of a pattern's symbols, those that lie wholly
// within its first `skipped` bytes left out (the prefix: every key of its range holds them).
std::vector<uint32_t> gramsOf(const Symbols& s, size_t skipped) {
    std::vector<uint32_t> codes;
    const auto b = [&](size_t i) { return uint8_t(s[i]); };
    size_t tail = s.size();
    while (tail > 0 && isLiteral(s[tail - 1]))
        --tail;
    const size_t ending = s.size() - tail;
    if (ending > 0) {
        const size_t k = std::min<size_t>(ending, 3);
        uint8_t bytes[3];
        for (size_t i = 0; i < k; ++i)
            bytes[i] = b(s.size() - k + i);
        codes.push_back(endingCode(bytes, int(k)));
    }
    for (size_t i = 0; i < s.size();) {
        if (!isLiteral(s[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < s.size() && isLiteral(s[end]))
            ++end;
        // Triples imply the pairs within them.
        if (end - i == 2 && i + 2 > skipped) codes.push_back(bigramCode(b(i), b(i + 1)));
        for (size_t k = i; k + 3 <= end; ++k)
            if (k + 3 > skipped) codes.push_back(trigramCode(b(k), b(k + 1), b(k + 2)));
        i = end;
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The grams a key holding `s` holds: its pair when it has two bytes, else its triples (which
// imply the pairs within them).
void addGramsOf(std::string_view s, std::vector<uint32_t>& codes) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    if (s.size() == 2) codes.push_back(bigramCode(bytes[0], bytes[1]));
    for (size_t k = 0; k + 3 <= s.size(); ++k)
        codes.push_back(trigramCode(bytes[k], bytes[k + 1], bytes[k + 2]));
}

// A regular expression: the grams of the strings every match holds, and of its ways.
NgramPlan planRegexQuery(const WordRegex& regex) {
    NgramPlan plan;
    const WordRegex::Literals& literals = regex.literals();
    for (const std::string& s : literals.required)
        addGramsOf(s, plan.codes);
    std::sort(plan.codes.begin(), plan.codes.end());
    plan.codes.erase(std::unique(plan.codes.begin(), plan.codes.end()), plan.codes.end());
    if (!literals.ways.empty()) {
        NgramPlan::Ways ways;
        for (const auto& strings : literals.ways) {
            std::vector<uint32_t> way;
            for (const std::string& s : strings)
                addGramsOf(s, way);
            ways.push_back(std::move(way));
        }
        plan.expansions.push_back(std::move(ways));
    }
    return plan;
}

} // namespace

NgramPlan planNgramQuery(const Pattern& pattern) {
    if (pattern.regex()) return planRegexQuery(*pattern.regex());
    NgramPlan plan;
    const Symbols s = symbolsOf(pattern);
    const auto b = [&](size_t i) { return uint8_t(s[i]); };
    const auto literalAt = [&](size_t i) { return isLiteral(s[i]); };
    const bool wildcards = !std::all_of(s.begin(), s.end(), isLiteral);
    const size_t skipped = wildcards ? pattern.prefix().size() : 0;
    plan.codes = gramsOf(s, skipped);

    // The first '#' between a literal run of two bytes or more and a literal byte ("ab#c"):
    // the character there begins with some byte x, so a key holds "abx", and "bxc" as well
    // when x is a character of its own (below 128).
    for (size_t at = 2; at + 1 < s.size(); ++at) {
        if (s[at] != one || !literalAt(at - 2) || !literalAt(at - 1) || !literalAt(at + 1))
            continue;
        NgramPlan::Ways ways;
        for (int x = 0; x < 256; ++x) {
            std::vector<uint32_t> way{trigramCode(b(at - 2), b(at - 1), uint8_t(x))};
            if (x < 0x80) way.push_back(trigramCode(b(at - 1), uint8_t(x), b(at + 1)));
            ways.push_back(std::move(way));
        }
        plan.expansions.push_back(std::move(ways));
        break;
    }
    // A '#' just before one or two literal bytes at the end ("a#e"): the key ends with some byte
    // y and them, and holds "aye" as well when y is a character of its own (below 128; a
    // character of more bytes ends in a byte of 128 or more).
    size_t tail = s.size();
    while (tail > 0 && literalAt(tail - 1))
        --tail;
    const size_t ending = s.size() - tail;
    if (ending > 0 && ending < 3 && tail > 0 && s[tail - 1] == one) {
        NgramPlan::Ways ways;
        for (int y = 0; y < 256; ++y) {
            uint8_t bytes[3] = {uint8_t(y), b(tail), ending > 1 ? b(tail + 1) : uint8_t(0)};
            std::vector<uint32_t> way{endingCode(bytes, int(ending) + 1)};
            if (y < 0x80 && tail >= 2 && literalAt(tail - 2))
                way.push_back(trigramCode(b(tail - 2), uint8_t(y), b(tail)));
            ways.push_back(std::move(way));
        }
        plan.expansions.push_back(std::move(ways));
    }
    // A class of few characters: a matching key holds the grams the pattern has with one of
    // them in its place. The first two such classes, each a choice of its own, and both
    // together (a way for each pair of their characters: "[qa][zb]").
    const std::vector<PatternPiece>& pieces = pattern.pieces();
    std::vector<size_t> few;
    for (size_t i = 0; i < pieces.size() && few.size() < 2; ++i)
        if (pieces[i].kind == PatternPiece::charClass && !pieces[i].choices.empty())
            few.push_back(i);
    const auto wayOf = [&](const std::vector<Choice>& chosen) {
        std::vector<uint32_t> way;
        for (uint32_t code : gramsOf(symbolsOf(pattern, chosen), skipped))
            if (!std::binary_search(plan.codes.begin(), plan.codes.end(), code))
                way.push_back(code);
        return way;
    };
    for (size_t i : few) {
        NgramPlan::Ways ways;
        for (const std::string& choice : pieces[i].choices)
            ways.push_back(wayOf({{i, choice}}));
        plan.expansions.push_back(std::move(ways));
    }
    if (few.size() == 2) {
        NgramPlan::Ways ways;
        for (const std::string& first : pieces[few[0]].choices)
            for (const std::string& second : pieces[few[1]].choices)
                ways.push_back(wayOf({{few[0], first}, {few[1], second}}));
        plan.expansions.push_back(std::move(ways));
    }

    bool starred = false, literal = false;
    int characters = 0;
    for (const PatternPiece& p : pieces) {
        if (p.kind == PatternPiece::star) starred = true;
        if (p.kind == PatternPiece::literal) {
            characters += int(utf8Characters(p.bytes));
            literal = true;
        } else if (p.kind != PatternPiece::star) {
            ++characters;
            literal = literal || p.kind == PatternPiece::charClass;
        }
    }
    if (!starred) {
        plan.characters = characters;
        plan.lengthsOnly = !literal && pattern.options().corpora.empty();
    }
    return plan;
}
