// make-sample-wordlist: a word list in the viewer's real layout, made from the English word lists
// of Debian's packages (wamerican, wbritish and their larger sizes). Each list counts as one
// corpus with a code of the legend; the lines are sorted by key as the viewer expects.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/list/ascii_case.h"
#include "wordlist/list/records.h"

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
constexpr size_t maxWordLength = wordLength;

struct Line {
    std::string key;
    std::string text;
};

std::string keyOf(std::string_view word) {
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    return asciiLowerCase(word);
}

constexpr const char* helpText = R"(Usage: make-sample-wordlist OUTPUT [DICT_DIR]
Write a sorted sample word list in the viewer's layout to OUTPUT from the English word
lists in DICT_DIR (default /usr/share/dict: wamerican, wbritish and their larger sizes).

Options:
  -h, --help       print this help and exit
  -V, --version    print the version and exit
)";

// Gives -1 when the program should go on with argv[optind...]; otherwise its exit status.
int parseOptions(int argc, char** argv) {
    constexpr option longOptions[] = {{"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    for (;;) {
        const int c = getopt_long(argc, argv, "hV", longOptions, nullptr);
        if (c == -1) break;
        if (c == 'h') {
            std::fputs(helpText, stdout);
        } else if (c == 'V') {
            std::puts("make-sample-wordlist (Tarvolique) " TARVOLIQUE_VERSION);
        } else {
            std::fputs("Try 'make-sample-wordlist --help'.\n", stderr);
            return 2;
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const int operands = argc - optind;
    if (operands < 1 || operands > 2) {
        std::fprintf(stderr, "make-sample-wordlist: %s\nTry 'make-sample-wordlist --help'.\n",
                     operands < 1 ? "missing OUTPUT" : "too many operands");
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int ended = parseOptions(argc, argv); ended >= 0) return ended;
    argv += optind - 1; // argv[1] is OUTPUT, argv[2] the optional DICT_DIR
    argc -= optind - 1;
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

    // Written whole under a temporary name first, so OUTPUT is either complete or absent. The
    // file is made new (nothing planted at the name is opened or followed), a taken name passed
    // over, and it is 0600 until complete.
    std::string made;
    const int fd = createNewFile(output.string() + ".partial-" + std::to_string(::getpid()), made);
    const std::filesystem::path partial = made;
    if (fd < 0) {
        std::fprintf(stderr, "make-sample-wordlist: cannot create %s: %s\n", partial.c_str(),
                     std::strerror(errno));
        return 1;
    }
    {
        std::FILE* out = ::fdopen(fd, "wb");
        bool written = out != nullptr;
        for (const Line& line : lines)
            written = written &&
                      std::fwrite(line.text.data(), 1, line.text.size(), out) == line.text.size() &&
                      std::fputc('\n', out) >= 0;
        const mode_t mask = ::umask(022);
        ::umask(mask);
        written = written && std::fflush(out) == 0 && ::fchmod(fd, 0666 & ~mask) == 0;
        const int error = errno != 0 ? errno : EIO;
        if (out ? std::fclose(out) != 0 : ::close(fd) != 0) written = false;
        if (!written) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            std::fprintf(stderr, "make-sample-wordlist: %s: %s\n", partial.c_str(),
                         std::strerror(error));
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, output, ec);
    if (ec) {
        std::fprintf(stderr, "make-sample-wordlist: %s: %s\n", output.c_str(),
                     ec.message().c_str());
        std::filesystem::remove(partial, ec);
        return 1;
    }
    std::printf("%zu lines from %d word lists written to %s\n", lines.size(), used, output.c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
