// The forms of pattern answered by their gram lists alone.
#include "wordlist/ngram/exact_grams.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "wordlist/ngram/ngram_format.h"

using namespace ngram;

namespace {

bool ascii(std::string_view bytes) {
    for (char c : bytes)
        if (uint8_t(c) >= 0x80) return false;
    return !bytes.empty();
}

uint32_t gramOf(std::string_view bytes) {
    const auto b = [&](size_t i) { return uint8_t(bytes[i]); };
    return bytes.size() == 2 ? bigramCode(b(0), b(1)) : trigramCode(b(0), b(1), b(2));
}

uint32_t endingOf(std::string_view bytes) {
    return endingCode(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
}

// Whether a key shorter than the beginning and the ending together could hold both, the two
// overlapping: then the ending's list holds keys that do not match.
bool mayOverlap(std::string_view beginning, std::string_view ending) {
    for (size_t k = 1; k <= std::min(beginning.size(), ending.size()); ++k)
        if (beginning.substr(beginning.size() - k) == ending.substr(0, k)) return true;
    return false;
}

} // namespace

std::optional<ExactGrams> exactGrams(const Pattern& pattern) {
    // The lists are of every corpus, of keys A-Z lower-cased, and of wildcards' grams.
    if (pattern.regex() || pattern.caseSensitive() || !pattern.options().corpora.empty())
        return std::nullopt;
    using Kind = PatternPiece::Kind;
    const std::vector<PatternPiece>& p = pattern.pieces();
    const auto is = [&](size_t i, Kind kind) { return i < p.size() && p[i].kind == kind; };
    const auto literalOf = [&](size_t i, size_t fewest, size_t most) {
        return is(i, Kind::literal) && ascii(p[i].bytes) && p[i].bytes.size() >= fewest &&
               p[i].bytes.size() <= most;
    };
    ExactGrams grams;
    // "*ab*", "*abc*": the keys that hold the gram.
    if (p.size() == 3 && is(0, Kind::star) && literalOf(1, 2, 3) && is(2, Kind::star)) {
        grams.exact.push_back(gramOf(p[1].bytes));
        return grams;
    }
    // "*ing", "c*ing": the keys that end with one to three bytes (in the beginning's range).
    const size_t star = is(0, Kind::star) ? 0 : 1;
    if (p.size() == star + 2 && (star == 0 || literalOf(0, 1, SIZE_MAX)) && is(star, Kind::star) &&
        literalOf(star + 1, 1, 3) && !(star == 1 && mayOverlap(p[0].bytes, p[star + 1].bytes))) {
        grams.exact.push_back(endingOf(p[star + 1].bytes));
        return grams;
    }
    // "*a#e": the key ends with "a", a character and "e". A character of one byte below 128
    // makes an ending of three bytes that says it all; a byte above it, or a character of
    // several bytes, an ending matched against the records.
    if (p.size() == 4 && is(0, Kind::star) && literalOf(1, 1, 1) && is(2, Kind::anyChar) &&
        literalOf(3, 1, 1)) {
        const uint8_t a = uint8_t(p[1].bytes[0]), e = uint8_t(p[3].bytes[0]);
        for (int y = 0; y < 0x80; ++y) {
            const uint8_t bytes[3] = {a, uint8_t(y), e};
            grams.exact.push_back(endingCode(bytes, 3));
        }
        for (int y = 0x80; y < 0x100; ++y) {
            const uint8_t lone[3] = {a, uint8_t(y), e};
            grams.verified.push_back({endingCode(lone, 3)});
            // The last two bytes of a character of several bytes before "e": after "a" when
            // it is a character of two bytes (its lead byte, 0xC0 or above, right after "a").
            for (int x = 0x80; x < 0x100; ++x) {
                const uint8_t tail[3] = {uint8_t(x), uint8_t(y), e};
                std::vector<uint32_t> way{endingCode(tail, 3)};
                if (x >= 0xC0) way.push_back(trigramCode(a, uint8_t(x), uint8_t(y)));
                grams.verified.push_back(std::move(way));
            }
        }
        return grams;
    }
    return std::nullopt;
}
