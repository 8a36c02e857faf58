// realistic_wordlist N OUTPUT [SEED]: writes a sorted word list of N lines in the real layout
// (corpus code, bytes 4-14, word from byte 15) whose words look like a dictionary's: lengths
// spread as in English word lists, letters drawn from English letter-pair frequencies (so "que",
// "ing" and "tion" are common and "qz" is not), a share of capitalised words and of words with
// an accented letter, and many words listed again under other corpora. Lines are sorted by the
// viewer's key (word, A-Z lower-cased), as the viewer needs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* codes[] = {"AHD", "BNC", "GGB", "OED", "PGT", "RDD", "WKE", "WMW",
                                 "COL", "LDC", "MWC", "CHA", "WBS", "ENC", "RHW"};
constexpr int codeCount = int(sizeof codes / sizeof codes[0]);

// Share of English words by length 1..20 (per mille, roughly as in large word lists).
constexpr int lengthWeights[] = {2,  8,  30, 60, 90, 120, 135, 135, 120, 95,
                                 70, 45, 28, 17, 10, 6,   4,   2,   1,   1};

// Letter frequencies of English text (per 10,000), used to start words and as the smoothing
// under the pair table.
constexpr int letterWeights[26] = {817, 149, 278, 425, 1270, 223, 202, 609, 697, 15,  77, 403, 241,
                                   675, 751, 193, 10,  599,  633, 906, 276, 98,  236, 15, 197, 7};

// Common English letter pairs and how much more often than chance they follow each other.
struct Pair {
    const char* pair;
    int boost;
};
constexpr Pair commonPairs[] = {
    {"th", 30}, {"he", 25}, {"in", 20},   {"er", 20}, {"an", 18}, {"re", 16}, {"on", 14},
    {"at", 12}, {"en", 12}, {"nd", 12},   {"ti", 12}, {"es", 12}, {"or", 10}, {"te", 10},
    {"of", 8},  {"ed", 10}, {"is", 8},    {"it", 8},  {"al", 8},  {"ar", 8},  {"st", 10},
    {"to", 8},  {"nt", 8},  {"ng", 14},   {"se", 6},  {"ha", 6},  {"as", 6},  {"ou", 8},
    {"io", 10}, {"le", 8},  {"ve", 8},    {"co", 6},  {"me", 6},  {"de", 6},  {"hi", 6},
    {"ri", 6},  {"ro", 6},  {"ic", 8},    {"ne", 6},  {"ea", 6},  {"ra", 6},  {"ce", 6},
    {"li", 6},  {"ch", 10}, {"ll", 6},    {"be", 5},  {"ma", 5},  {"si", 5},  {"om", 5},
    {"ur", 5},  {"ca", 5},  {"el", 5},    {"ta", 5},  {"la", 5},  {"ns", 5},  {"ge", 5},
    {"ly", 8},  {"ei", 4},  {"os", 4},    {"no", 4},  {"pe", 4},  {"do", 4},  {"su", 4},
    {"pa", 4},  {"et", 4},  {"ac", 4},    {"ab", 6},  {"bl", 6},  {"ck", 10}, {"sh", 8},
    {"wh", 8},  {"ph", 6},  {"qu", 2000}, {"ue", 6},  {"iq", 30}, {"tr", 6},  {"pr", 6},
    {"ss", 4},  {"ee", 3},  {"oo", 3},
};

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
}

// A table of cumulative weights drawn from with one random number.
struct Draw {
    std::vector<uint32_t> cumulative;
    int pick(uint64_t r) const {
        const uint32_t target = uint32_t(r % cumulative.back());
        return int(std::upper_bound(cumulative.begin(), cumulative.end(), target) -
                   cumulative.begin());
    }
};

Draw drawFrom(const int* weights, int count) {
    Draw d;
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        d.cumulative.push_back(sum += uint32_t(weights[i]));
    return d;
}

struct Generator {
    Draw length = drawFrom(lengthWeights, int(sizeof lengthWeights / sizeof(int)));
    Draw first = drawFrom(letterWeights, 26);
    std::array<Draw, 26> next; // the letter after each letter

    Generator() {
        for (int a = 0; a < 26; ++a) {
            int weights[26];
            for (int b = 0; b < 26; ++b)
                weights[b] = letterWeights[b];
            for (const Pair& p : commonPairs)
                if (p.pair[0] - 'a' == a) weights[p.pair[1] - 'a'] *= p.boost;
            next[size_t(a)] = drawFrom(weights, 26);
        }
    }

    std::string word(uint64_t& state) {
        const int n = length.pick(nextRandom(state)) + 1;
        std::string w;
        int letter = first.pick(nextRandom(state));
        w.push_back(char('a' + letter));
        while (int(w.size()) < n) {
            letter = next[size_t(letter)].pick(nextRandom(state));
            w.push_back(char('a' + letter));
        }
        const uint64_t r = nextRandom(state) % 1000;
        if (r < 60) w[0] = char(w[0] - 'a' + 'A'); // a name or a sentence start
        if (r >= 990 && w.size() > 2) w.replace(w.size() / 2, 1, "\xC3\xA9"); // an é inside
        if (w.size() > 31) w.resize(31);
        return w;
    }
};

std::string keyOf(const std::string& word) {
    std::string key = word;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: realistic_wordlist N OUTPUT [SEED]\n");
        return 2;
    }
    const int64_t count = std::strtoll(argv[1], nullptr, 10);
    uint64_t state = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0x9E3779B97F4A7C15ull;
    if (state == 0) state = 1;
    if (count < 0) {
        std::fprintf(stderr, "realistic_wordlist: N must not be negative\n");
        return 2;
    }

    // Words with their corpus code; about one word in four is listed again under other corpora.
    struct Line {
        std::string key, word;
        int code;
    };
    std::vector<Line> lines;
    lines.reserve(size_t(count));
    Generator generator;
    while (int64_t(lines.size()) < count) {
        const std::string w = generator.word(state);
        const std::string k = keyOf(w);
        const uint64_t r = nextRandom(state);
        const int copies = r % 4 == 0 ? 2 + int(r / 4 % 3) : 1;
        for (int c = 0; c < copies && int64_t(lines.size()) < count; ++c)
            lines.push_back({k, w, int(((r >> 8) + uint64_t(c) * 5) % codeCount)});
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.key != b.key ? a.key < b.key : a.code < b.code;
    });

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "realistic_wordlist: cannot write %s\n", argv[2]);
        return 1;
    }
    std::vector<char> buffer(size_t(1) << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    std::string line;
    for (const Line& l : lines) {
        line.assign(codes[l.code]);
        line.append(11, ' ');
        line.append(l.word);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "realistic_wordlist: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
