// regex_engines WORDS [RUNS=3]: the two regular-expression engines Debian keeps, RE2 and
// Hyperscan, timed on the words of a list (one a line, as `cut -c15-` gives them), each word's
// key matched whole, as grep -E does:
//   re2-word     RE2::FullMatch on each key, one thread
//   re2-word-2t  the same on two threads, each with its own RE2
//   re2-shared   the same on two threads sharing one RE2 (its cache's lock is shared too)
//   re2-block    one RE2 search loop over a block of keys joined by LF, (?m)^(?:E)$
//   hs-block     one Hyperscan scan of the same block, the same expression, multi-line
//   hs-word      a Hyperscan scan of each key, anchored at both ends
// with the matches each counts (they must agree) and the medians of RUNS runs in seconds.
// The words are A-Z lower-cased once, as the keys are.
#include <hs/hs.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Words {
    std::string bytes;            // the keys, each ended by LF
    std::vector<uint32_t> starts; // where each key begins
    std::string_view key(size_t i) const {
        const size_t end = (i + 1 < starts.size() ? starts[i + 1] : bytes.size()) - 1;
        return std::string_view(bytes).substr(starts[i], end - starts[i]);
    }
};

Words readWords(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Words w;
    w.bytes = ss.str();
    if (!w.bytes.empty() && w.bytes.back() != '\n') w.bytes += '\n';
    for (char& c : w.bytes)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (size_t at = 0; at < w.bytes.size(); at = w.bytes.find('\n', at) + 1) {
        // Trailing spaces are not part of a key.
        w.starts.push_back(uint32_t(at));
    }
    return w;
}

RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_never_nl(true);
    return o;
}

double seconds(const std::function<int64_t()>& run, int runs, int64_t& count) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        count = run();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int64_t re2Words(const Words& w, const RE2& re, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += RE2::FullMatch(w.key(i), re);
    return n;
}

int64_t re2Block(const Words& w, const RE2& lines) {
    re2::StringPiece text(w.bytes);
    int64_t n = 0;
    re2::StringPiece match;
    while (!text.empty()) {
        if (!lines.Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) break;
        ++n;
        // On to the line after the match's.
        const size_t end = size_t(match.data() + match.size() - text.data());
        const size_t lf = std::string_view(text.data(), text.size()).find('\n', end);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return n;
}

struct Hs {
    hs_database_t* db = nullptr;
    hs_scratch_t* scratch = nullptr;
    bool compile(const std::string& expression, unsigned flags) {
        hs_compile_error_t* error = nullptr;
        if (hs_compile(expression.c_str(), flags, HS_MODE_BLOCK, nullptr, &db, &error) !=
            HS_SUCCESS) {
            std::fprintf(stderr, "hyperscan: %s\n", error->message);
            hs_free_compile_error(error);
            return false;
        }
        return hs_alloc_scratch(db, &scratch) == HS_SUCCESS;
    }
    ~Hs() {
        hs_free_scratch(scratch);
        hs_free_database(db);
    }
};

int countEnd(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
    ++*static_cast<int64_t*>(context);
    return 0;
}

int stopAtFirst(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
    *static_cast<int64_t*>(context) = 1;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: regex_engines WORDS [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const Words w = readWords(argv[1]);
    std::printf("%zu words\n", w.starts.size());
    // Shapes: a literal of three or more, an alternation of literals, none at all.
    const std::vector<std::string> expressions = {".*tion.*",
                                                  "[a-z]*(ique|esque)",
                                                  "[^aeiou]*",
                                                  "([a-z])\\1?[aeiou]+[^aeiou]{2,}",
                                                  "[b-df-hj-np-tv-z]{3}.*",
                                                  ".*[aeiou]{3}.*"};
    std::printf("%-34s %-12s %10s %9s\n", "expression", "engine", "matches", "seconds");
    for (const std::string& e : expressions) {
        const RE2 word(e, options());
        if (!word.ok()) {
            std::printf("%-34s re2: %s\n", e.c_str(), word.error().c_str());
            continue;
        }
        const RE2 lines("(?m)^(?:" + e + ")$", options());
        int64_t count = 0;
        const auto report = [&](const char* engine, double t) {
            std::printf("%-34s %-12s %10lld %9.3f\n", e.c_str(), engine, (long long)count, t);
        };
        report("re2-word",
               seconds([&] { return re2Words(w, word, 0, w.starts.size()); }, runs, count));
        report("re2-word-2t", seconds(
                                  [&] {
                                      const RE2 own(e, options());
                                      int64_t other = 0;
                                      const size_t half = w.starts.size() / 2;
                                      std::thread t([&] { other = re2Words(w, own, 0, half); });
                                      const int64_t mine = re2Words(w, word, half, w.starts.size());
                                      t.join();
                                      return mine + other;
                                  },
                                  runs, count));
        report("re2-shared", seconds(
                                 [&] {
                                     int64_t other = 0;
                                     const size_t half = w.starts.size() / 2;
                                     std::thread t([&] { other = re2Words(w, word, 0, half); });
                                     const int64_t mine = re2Words(w, word, half, w.starts.size());
                                     t.join();
                                     return mine + other;
                                 },
                                 runs, count));
        if (lines.ok())
            report("re2-block", seconds([&] { return re2Block(w, lines); }, runs, count));
        // Hyperscan's syntax is PCRE's; these expressions mean the same in both.
        Hs block;
        if (block.compile("^(?:" + e + ")$", HS_FLAG_MULTILINE | HS_FLAG_UTF8 | HS_FLAG_ALLOWEMPTY))
            report("hs-block", seconds(
                                   [&] {
                                       int64_t n = 0;
                                       hs_scan(block.db, w.bytes.data(), unsigned(w.bytes.size()),
                                               0, block.scratch, countEnd, &n);
                                       return n;
                                   },
                                   runs, count));
        Hs single;
        if (single.compile("^(?:" + e + ")$",
                           HS_FLAG_UTF8 | HS_FLAG_ALLOWEMPTY | HS_FLAG_SINGLEMATCH))
            report("hs-word", seconds(
                                  [&] {
                                      int64_t n = 0;
                                      for (size_t i = 0; i < w.starts.size(); ++i) {
                                          int64_t hit = 0;
                                          const std::string_view k = w.key(i);
                                          hs_scan(single.db, k.data(), unsigned(k.size()), 0,
                                                  single.scratch, stopAtFirst, &hit);
                                          n += hit;
                                      }
                                      return n;
                                  },
                                  runs, count));
    }
    return 0;
}
