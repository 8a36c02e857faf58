// A pattern's grams: those of its literal runs, its ending, the ways past a '#' between literal
// bytes, and its length when it is fixed.
#include "wordlist/ngram/ngram_plan.h"

#include <algorithm>
#include <string_view>

#include "text/utf8.h"
#include "wordlist/ngram/ngram_format.h"

using namespace ngram;

namespace {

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
    const std::string_view text = pattern.text();
    const auto b = [&](size_t i) { return uint8_t(text[i]); };
    const auto literalAt = [&](size_t i) { return text[i] != '*' && text[i] != '#'; };
    bool star = false, literal = false;
    int characters = 0;
    // The first '#' between a literal run of two bytes or more and a literal byte ("ab#c"):
    // the character there begins with some byte x, so a key holds "abx", and "bxc" as well
    // when x is a character of its own (below 128).
    for (size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1)) {
        if (at < 2 || at + 1 >= text.size()) continue;
        if (!literalAt(at - 2) || !literalAt(at - 1) || !literalAt(at + 1)) continue;
        NgramPlan::Ways ways;
        for (int x = 0; x < 256; ++x) {
            std::vector<uint32_t> way{trigramCode(b(at - 2), b(at - 1), uint8_t(x))};
            if (x < 0x80) way.push_back(trigramCode(b(at - 1), uint8_t(x), b(at + 1)));
            ways.push_back(std::move(way));
        }
        plan.expansions.push_back(std::move(ways));
        break;
    }
    // The literal bytes the pattern ends with: a matching key ends with them.
    size_t tail = text.size();
    while (tail > 0 && literalAt(tail - 1))
        --tail;
    const size_t ending = text.size() - tail;
    if (ending > 0) {
        const size_t k = std::min<size_t>(ending, 3);
        plan.codes.push_back(
            endingCode(reinterpret_cast<const uint8_t*>(text.data()) + text.size() - k, int(k)));
    }
    // A '#' just before one or two such bytes ("a#e"): the key ends with some byte y and them,
    // and holds "aye" as well when y is a character of its own (below 128; a character of more
    // bytes ends in a byte of 128 or more).
    if (ending > 0 && ending < 3 && tail > 0 && text[tail - 1] == '#') {
        NgramPlan::Ways ways;
        const uint8_t* last = reinterpret_cast<const uint8_t*>(text.data()) + tail;
        for (int y = 0; y < 256; ++y) {
            uint8_t bytes[3] = {uint8_t(y), last[0], ending > 1 ? last[1] : uint8_t(0)};
            std::vector<uint32_t> way{endingCode(bytes, int(ending) + 1)};
            if (y < 0x80 && tail >= 2 && literalAt(tail - 2))
                way.push_back(trigramCode(b(tail - 2), uint8_t(y), last[0]));
            ways.push_back(std::move(way));
        }
        plan.expansions.push_back(std::move(ways));
    }
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '*') {
            star = true;
            ++i;
        } else if (text[i] == '#') {
            ++characters;
            ++i;
        } else {
            const size_t end = std::min(text.find_first_of("*#", i), text.size());
            const std::string_view run = text.substr(i, end - i);
            literal = true;
            characters += int(utf8Characters(run));
            // Every key of the prefix's range holds the grams of the prefix: they narrow nothing.
            if (i == 0 && end < text.size()) {
                i = end;
                continue;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(run.data());
            // Triples imply the pairs within them.
            if (run.size() == 2) plan.codes.push_back(bigramCode(bytes[0], bytes[1]));
            for (size_t k = 0; k + 3 <= run.size(); ++k)
                plan.codes.push_back(trigramCode(bytes[k], bytes[k + 1], bytes[k + 2]));
            i = end;
        }
    }
    std::sort(plan.codes.begin(), plan.codes.end());
    plan.codes.erase(std::unique(plan.codes.begin(), plan.codes.end()), plan.codes.end());
    if (!star) {
        plan.characters = characters;
        plan.lengthsOnly = !literal;
    }
    return plan;
}
