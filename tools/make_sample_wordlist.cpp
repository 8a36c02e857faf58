// make-sample-wordlist: a word list in the viewer's real layout, made from the English word lists
// of Debian's packages (wamerican, wbritish and their larger sizes). Each list counts as one
// corpus with a code of the legend; the lines are sorted by key as the viewer expects.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "wordlist/ascii_case.h"
#include "wordlist/records.h"

namespace {

struct Source {
    const char* file;
    const char* code;
};

// Dictionaries of the legend that fit each list best.
constexpr Source sources[] = {
    {"american-english", "AHD"},
    {"british-english", "OED"},
    {"american-english-large", "RHW"},
    {"british-english-large", "BNC"},
};

// Bytes 4-14 of a line are shown but never read by the viewer.
constexpr std::string_view filler = "           ";
constexpr size_t maxWordLength = 31;

struct Line {
    std::string key;
    std::string text;
};

std::string keyOf(std::string_view word) {
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    return asciiLowerCase(word);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string_view(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: make-sample-wordlist OUTPUT [DICT_DIR]\n"
                             "Writes a sorted sample word list in the viewer's layout to OUTPUT\n"
                             "from the word lists in DICT_DIR (default /usr/share/dict).\n");
        return argc == 2 ? 0 : 2;
    }
    const std::filesystem::path output = argv[1];
    const std::filesystem::path dictDir = argc == 3 ? argv[2] : "/usr/share/dict";

    std::vector<Line> lines;
    int used = 0;
    for (const Source& source : sources) {
        std::ifstream in(dictDir / source.file, std::ios::binary);
        if (!in) continue;
        ++used;
        std::unordered_set<std::string> seen;
        std::string word;
        while (std::getline(in, word)) {
            if (!word.empty() && word.back() == '\r') word.pop_back();
            if (word.empty() || word.size() > maxWordLength || !seen.insert(word).second) continue;
            lines.push_back({keyOf(word), std::string(source.code) + std::string(filler) + word});
        }
    }
    if (used == 0) {
        std::fprintf(stderr,
                     "make-sample-wordlist: no word lists found in %s "
                     "(install wamerican or wbritish)\n",
                     dictDir.c_str());
        return 1;
    }
    // The viewer's order: unsigned bytes, a prefix first; equal keys keep the order of sources.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return compareKeys(a.key, b.key) < 0; });

    // Written whole under a temporary name first, so OUTPUT is either complete or absent.
    const std::filesystem::path partial =
        output.string() + ".partial-" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const Line& line : lines)
            out << line.text << '\n';
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            std::fprintf(stderr, "make-sample-wordlist: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, output, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        std::fprintf(stderr, "make-sample-wordlist: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%zu lines from %d word lists written to %s\n", lines.size(), used, output.c_str());
    return 0;
}
