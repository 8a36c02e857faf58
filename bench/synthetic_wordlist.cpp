// synthetic_wordlist N OUTPUT: writes a sorted word list of N lines in the real layout (corpus
// code, bytes 4-14, word from byte 15) for the benchmarks. Words are a fixed-width base-26
// counter, so they rise with the line number, followed by a tail of varying length that keeps
// the line lengths mixed without disturbing the order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr const char* codes[] = {"AHD", "BNC", "GGB", "OED", "PGT", "RDD", "WKE", "WMW"};
constexpr int prefixLength = 7; // 26^7 > 8 billion distinct words
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: synthetic_wordlist N OUTPUT\n");
        return 2;
    }
    const int64_t count = std::strtoll(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || count < 0) {
        std::fprintf(stderr, "synthetic_wordlist: cannot write %s\n", argv[2]);
        return 1;
    }
    std::vector<char> buffer(size_t(1) << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    std::string line;
    uint64_t mix = 0x9E3779B97F4A7C15ull;
    for (int64_t i = 0; i < count; ++i) {
        mix ^= mix << 13, mix ^= mix >> 7, mix ^= mix << 17;
        line.assign(codes[mix % 8]);
        line.append(11, ' ');
        char word[prefixLength];
        for (int64_t k = prefixLength - 1, v = i; k >= 0; --k, v /= 26)
            word[k] = char('a' + v % 26);
        line.append(word, prefixLength);
        for (uint64_t t = 0, tail = (mix >> 8) % 13; t < tail; ++t)
            line.push_back(char('a' + (mix >> (16 + t)) % 26));
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "synthetic_wordlist: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
