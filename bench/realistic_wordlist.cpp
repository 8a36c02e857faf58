// realistic_wordlist LINES OUTPUT [SEED]: writes a sorted word list of exactly LINES lines in
// the real layout (corpus code, bytes 4-14, word from byte 15); OUTPUT "-" is standard output.
// realistic_wordlist --words COUNT OUTPUT [SEED] [REPEATS%]: writes COUNT such words alone, one a
// line, in the order drawn (a word file as import takes it): REPEATS% of them (20 by default)
// repeat a word written earlier, and every other word is one not written before.
//
//   realistic_wordlist 100000000
//   'DIR/Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted'
//
// The words look like a dictionary's: lengths spread as in English word lists, letters drawn
// from English letter-pair frequencies (so "que", "ing" and "tion" are common and "qz" is not),
// a share of capitalised words and of words with an accented letter. Every line's code is one
// of the corpus legend's 45, drawn with the corpora's rough sizes as weights; a word stands in
// one corpus or in several (common short words in many), and every (code, word) line is
// written once. Lines are in the viewer's key order (word, A-Z lower-cased; equal keys by code).
//
// Memory stays bounded whatever LINES is: words are made in runs of a few million lines, each
// sorted and written to a temporary folder beside OUTPUT (TMPDIR for standard output, about 33
// bytes a line), then merged with repeated lines dropped. Runs are added until the merge holds
// LINES distinct lines, and the final merge keeps exactly LINES of them, chosen evenly. At the
// end the list's figures (lines, distinct words, lines a word, word lengths) go to stderr.
#include "wordlist/list/corpus_legend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Rough relative sizes of the 45 corpora, in the legend's order (AHD ... WUD): dictionaries
// are small, encyclopaedia dumps and text and comment collections large.
constexpr int codeWeights[corpusCount] = {
    3,  12, 4,  3,  6,  2,  2, 3, 2, 2,  // AHD BNC BRE CAL CCA DMC DMD EDR EJD EJN
    3,  10, 30, 4,  5,  8,  3, 3, 3, 6,  // FDU GGB GNS HCN IST LDC MCD MCT NSO OED
    4,  18, 30, 4,  35, 5,  4, 6, 8, 30, // OSH PGT RDD RHW SNT STX TAL TXF URB WKD
    45, 28, 18, 16, 12, 20, 5, 5, 9, 4,  // WKE WKF WKI WKN WKP WKS WMB WMN WMP WMQ
    12, 4,  4,  15, 3,                   // WMS WMU WMV WMW WUD
};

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

// In how many corpora a new word stands (per mille): most in one, a few in nearly all.
struct Spread {
    int from, to, weight;
};
constexpr Spread corporaSpread[] = {
    {1, 1, 520}, {2, 2, 170}, {3, 3, 90}, {4, 8, 140}, {9, 20, 60}, {21, 45, 20},
};

constexpr size_t keyBytes = 31;

// One line as the runs hold it: the key (lower-cased word, zero-padded), the code's legend
// index and whether the word is capitalised. Compared bytewise, records fall in list order.
struct Record {
    std::array<unsigned char, keyBytes + 2> bytes;
    bool operator<(const Record& o) const {
        return std::memcmp(bytes.data(), o.bytes.data(), bytes.size()) < 0;
    }
    bool operator==(const Record& o) const { return bytes == o.bytes; }
    size_t wordLength() const {
        return size_t(std::find(bytes.begin(), bytes.begin() + keyBytes, 0) - bytes.begin());
    }
    bool sameKey(const Record& o) const {
        return std::memcmp(bytes.data(), o.bytes.data(), keyBytes) == 0;
    }
};
static_assert(sizeof(Record) == keyBytes + 2);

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
    Draw length = drawFrom(lengthWeights, int(std::size(lengthWeights)));
    Draw first = drawFrom(letterWeights, 26);
    std::array<Draw, 26> next; // the letter after each letter
    Draw spread;

    Generator() {
        for (int a = 0; a < 26; ++a) {
            int weights[26];
            for (int b = 0; b < 26; ++b)
                weights[b] = letterWeights[b];
            for (const Pair& p : commonPairs)
                if (p.pair[0] - 'a' == a) weights[p.pair[1] - 'a'] *= p.boost;
            next[size_t(a)] = drawFrom(weights, 26);
        }
        int weights[std::size(corporaSpread)];
        for (size_t i = 0; i < std::size(corporaSpread); ++i)
            weights[i] = corporaSpread[i].weight;
        spread = drawFrom(weights, int(std::size(corporaSpread)));
    }

    // A lower-cased word (its key), at most 21 bytes.
    std::string key(uint64_t& state) const {
        const int n = length.pick(nextRandom(state)) + 1;
        std::string w;
        int letter = first.pick(nextRandom(state));
        w.push_back(char('a' + letter));
        while (int(w.size()) < n) {
            letter = next[size_t(letter)].pick(nextRandom(state));
            w.push_back(char('a' + letter));
        }
        if (nextRandom(state) % 100 == 0 && w.size() > 2)
            w.replace(w.size() / 2, 1, "\xC3\xA9"); // an é inside
        return w;
    }

    int corporaOf(uint64_t& state) const {
        const Spread& s = corporaSpread[size_t(spread.pick(nextRandom(state)))];
        return s.from + int(nextRandom(state) % uint64_t(s.to - s.from + 1));
    }
};

// Draws `count` distinct code indices, each by the corpora's weights among those not drawn yet.
void drawCodes(int count, uint64_t& state, std::vector<int>& out) {
    out.clear();
    bool taken[corpusCount] = {};
    int left = 0;
    for (int w : codeWeights)
        left += w;
    for (int n = 0; n < count; ++n) {
        int target = int(nextRandom(state) % uint64_t(left));
        int c = 0;
        for (;; ++c)
            if (!taken[c] && (target -= codeWeights[c]) < 0) break;
        taken[c] = true;
        left -= codeWeights[c];
        out.push_back(c);
    }
}

// Ends the program through main, so the runs' folder goes on every way out.
struct Failure {
    std::string what;
};
[[noreturn]] void fail(const std::string& what) {
    throw Failure{what + ": " + std::strerror(errno)};
}

// The temporary folder of the runs; it goes with everything in it when the program ends.
struct RunFolder {
    std::string path;
    std::vector<std::string> runs;
    explicit RunFolder(const std::string& beside) {
        std::string pattern = beside + "/realistic_wordlist.XXXXXX";
        if (!mkdtemp(pattern.data())) fail("cannot make a folder in " + beside);
        path = pattern;
    }
    ~RunFolder() {
        for (const std::string& r : runs)
            unlink(r.c_str());
        rmdir(path.c_str());
    }
};

// Makes about `lines` lines in sorted runs of at most `runLines` records each.
void makeRuns(int64_t lines, const Generator& g, uint64_t& state, RunFolder& folder) {
    constexpr int64_t runLines = int64_t(8) << 20;
    std::vector<Record> run;
    std::vector<int> codes;
    while (lines > 0) {
        const int64_t target = std::min(lines, runLines);
        run.clear();
        run.reserve(size_t(target) + corpusCount);
        while (int64_t(run.size()) < target) {
            const std::string key = g.key(state);
            drawCodes(g.corporaOf(state), state, codes);
            Record r{};
            std::memcpy(r.bytes.data(), key.data(), key.size());
            for (int code : codes) {
                r.bytes[keyBytes] = uint8_t(code);
                r.bytes[keyBytes + 1] = nextRandom(state) % 100 < 6; // a name or a sentence start
                run.push_back(r);
            }
        }
        std::sort(run.begin(), run.end());
        run.erase(std::unique(run.begin(), run.end()), run.end());
        lines -= target;

        folder.runs.push_back(folder.path + "/run" + std::to_string(folder.runs.size()));
        std::FILE* f = std::fopen(folder.runs.back().c_str(), "wb");
        if (!f || std::fwrite(run.data(), sizeof(Record), run.size(), f) != run.size() ||
            std::fclose(f) != 0)
            fail("cannot write " + folder.runs.back());
    }
}

// Reads the runs' records in merged order, each distinct record once.
class Merge {
  public:
    explicit Merge(const std::vector<std::string>& runs) {
        for (const std::string& path : runs) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) fail("cannot read " + path);
            readers_.push_back({f, {}, 0, 0});
            if (refill(readers_.size() - 1))
                heap_.push({front(readers_.size() - 1), readers_.size() - 1});
        }
    }
    ~Merge() {
        for (Reader& r : readers_)
            std::fclose(r.file);
    }
    bool next(Record& out) {
        while (!heap_.empty()) {
            const auto [record, i] = heap_.top();
            heap_.pop();
            if (++readers_[i].at < readers_[i].count || refill(i)) heap_.push({front(i), i});
            if (any_ && record == last_) continue;
            any_ = true;
            last_ = out = record;
            return true;
        }
        return false;
    }

  private:
    struct Reader {
        std::FILE* file;
        std::vector<Record> block;
        size_t at, count;
    };
    bool refill(size_t i) {
        Reader& r = readers_[i];
        r.block.resize(size_t(1) << 15);
        r.count = std::fread(r.block.data(), sizeof(Record), r.block.size(), r.file);
        r.at = 0;
        return r.count > 0;
    }
    const Record& front(size_t i) const { return readers_[i].block[readers_[i].at]; }
    struct Later {
        bool operator()(const std::pair<Record, size_t>& a,
                        const std::pair<Record, size_t>& b) const {
            return b.first < a.first;
        }
    };
    std::vector<Reader> readers_;
    std::priority_queue<std::pair<Record, size_t>, std::vector<std::pair<Record, size_t>>, Later>
        heap_;
    Record last_{};
    bool any_ = false;
};

int64_t distinctLines(const RunFolder& folder) {
    Merge merge(folder.runs);
    Record r;
    int64_t n = 0;
    while (merge.next(r))
        ++n;
    return n;
}

// The list's figures, gathered as its lines are written.
struct Figures {
    int64_t lines = 0, words = 0, linesOfWord = 0, capitalised = 0, accented = 0;
    int64_t byLinesOfWord[6] = {}; // 1, 2, 3, 4-8, 9-20, 21+
    int64_t byLength[32] = {};
    void add(const Record& r, bool newWord) {
        if (newWord) {
            if (lines > 0) countWord();
            ++words;
            linesOfWord = 0;
            ++byLength[r.wordLength()];
            accented += std::find(r.bytes.begin(), r.bytes.end(), 0xC3) != r.bytes.end();
        }
        ++lines;
        ++linesOfWord;
        capitalised += r.bytes[keyBytes + 1];
    }
    void countWord() {
        const int64_t n = linesOfWord;
        ++byLinesOfWord[n == 1 ? 0 : n == 2 ? 1 : n == 3 ? 2 : n <= 8 ? 3 : n <= 20 ? 4 : 5];
    }
    void print() {
        if (lines > 0) countWord();
        std::fprintf(
            stderr, "realistic_wordlist: %lld lines, %lld distinct words, %.2f lines a word\n",
            (long long)lines, (long long)words, words ? double(lines) / double(words) : 0.0);
        const char* spans[] = {"1", "2", "3", "4-8", "9-20", "21+"};
        std::fprintf(stderr, "  words by lines:");
        for (int i = 0; i < 6; ++i)
            std::fprintf(stderr, " %s: %.1f%%", spans[i],
                         100.0 * double(byLinesOfWord[i]) / double(std::max<int64_t>(words, 1)));
        std::fprintf(stderr, "\n  words by length in bytes:");
        for (int i = 1; i < 32; ++i)
            if (byLength[i])
                std::fprintf(stderr, " %d: %.1f%%", i,
                             100.0 * double(byLength[i]) / double(std::max<int64_t>(words, 1)));
        std::fprintf(stderr, "\n  capitalised lines %.1f%%, words with an accent %.1f%%\n",
                     100.0 * double(capitalised) / double(std::max<int64_t>(lines, 1)),
                     100.0 * double(accented) / double(std::max<int64_t>(words, 1)));
    }
};

// Writes `wanted` of the merge's `distinct` lines, each kept with the chance that leaves exactly
// `wanted` by the end (selection sampling), so the dropped ones spread evenly over the list.
void writeList(const RunFolder& folder, int64_t distinct, int64_t wanted, uint64_t& state,
               std::FILE* out) {
    const CorpusLegend& legend = corpusLegend();
    Merge merge(folder.runs);
    Figures figures;
    Record r, previous{};
    std::string line;
    int64_t seen = 0, kept = 0;
    while (kept < wanted && merge.next(r)) {
        const uint64_t left = uint64_t(distinct - seen++);
        if (nextRandom(state) % left >= uint64_t(wanted - kept)) continue;
        const size_t length = r.wordLength();
        line.assign(legend[r.bytes[keyBytes]], 0, 3);
        line.append(11, ' ');
        line.append(reinterpret_cast<const char*>(r.bytes.data()), length);
        if (r.bytes[keyBytes + 1]) line[14] = char(line[14] - 'a' + 'A');
        line.push_back('\n');
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
            fail("cannot write the list");
        figures.add(r, kept == 0 || !r.sameKey(previous));
        previous = r;
        ++kept;
    }
    figures.print();
}

} // namespace

// The words of a word file, unsorted, with repeats; the share repeated goes to stderr.
int writeWords(int64_t count, const std::string& output, uint64_t state, int repeatPercent) {
    std::FILE* out = output == "-" ? stdout : std::fopen(output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "realistic_wordlist: cannot write %s: %s\n", output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<char> buffer(size_t(1) << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    const Generator generator;
    // The words written so far, by a 64-bit hash (FNV-1a), in a table twice their number.
    size_t slots = 1024;
    while (slots < size_t(count) * 2)
        slots *= 2;
    std::vector<uint64_t> seen(slots, 0);
    const auto firstTime = [&](const std::string& word) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : word)
            h = (h ^ uint8_t(c)) * 0x100000001b3ull;
        h |= 1;
        for (size_t at = h & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (seen[at] == h) return false;
            if (seen[at] == 0) {
                seen[at] = h;
                return true;
            }
        }
    };
    // Earlier words to repeat: a window of the last million, so repeats come from all over.
    std::vector<std::string> earlier(size_t(1) << 20);
    size_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string word;
        if (kept > 0 && int(nextRandom(state) % 100) < repeatPercent) {
            word = earlier[nextRandom(state) % std::min(kept, earlier.size())];
        } else {
            do {
                word = generator.key(state);
                if (nextRandom(state) % 100 < 6) word[0] = char(word[0] - 'a' + 'A');
            } while (!firstTime(word));
            earlier[kept++ % earlier.size()] = word;
        }
        word += '\n';
        std::fwrite(word.data(), 1, word.size(), out);
    }
    if ((out == stdout ? std::fflush(out) : std::fclose(out)) != 0) {
        std::fprintf(stderr, "realistic_wordlist: cannot write %s: %s\n", output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--words") {
        const long long count = std::strtoll(argv[2], nullptr, 10);
        uint64_t state = argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 0x9E3779B97F4A7C15ull;
        const int repeats = argc == 6 ? std::atoi(argv[5]) : 20;
        return writeWords(count, argv[3], state == 0 ? 1 : state, repeats);
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: realistic_wordlist LINES OUTPUT|- [SEED]\n");
        return 2;
    }
    char* end = nullptr;
    const long long wanted = std::strtoll(argv[1], &end, 10);
    if (*argv[1] == 0 || *end != 0 || wanted < 0) {
        std::fprintf(stderr, "realistic_wordlist: LINES must be a number of lines, not %s\n",
                     argv[1]);
        return 2;
    }
    uint64_t state = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0x9E3779B97F4A7C15ull;
    if (state == 0) state = 1;

    const std::string output = argv[2];
    const bool toStdout = output == "-";
    std::string beside = ".";
    if (toStdout) {
        if (const char* t = std::getenv("TMPDIR"); t && *t)
            beside = t;
        else
            beside = "/tmp";
    } else if (const size_t slash = output.rfind('/'); slash != std::string::npos) {
        beside = slash == 0 ? "/" : output.substr(0, slash);
    }

    std::FILE* out = toStdout ? stdout : std::fopen(output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "realistic_wordlist: cannot write %s: %s\n", output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<char> buffer(size_t(1) << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    try {
        RunFolder folder(beside);
        const Generator generator;
        // A first batch with room for the repeats the merge drops; while the merge still holds
        // fewer lines than wanted, more runs, sized by the share of repeats seen so far.
        int64_t made = wanted + wanted / 8 + 1000, distinct = 0;
        makeRuns(made, generator, state, folder);
        while ((distinct = distinctLines(folder)) < wanted) {
            const double keptShare = double(distinct) / double(made);
            const int64_t more = int64_t(double(wanted - distinct) / keptShare * 1.3) + 1000;
            makeRuns(more, generator, state, folder);
            made += more;
        }
        writeList(folder, distinct, wanted, state, out);
        if ((toStdout ? std::fflush(out) : std::fclose(out)) != 0) fail("cannot write " + output);
    } catch (const Failure& f) {
        std::fprintf(stderr, "realistic_wordlist: %s\n", f.what.c_str());
        if (!toStdout) unlink(output.c_str());
        return 1;
    }
    return 0;
}
