// ngram_way WAY DIR PATTERN: counts the entries of the word list in DIR whose keys match
// PATTERN one way, as `tarvolique-index grep --count` would, and prints the count and the way
// taken. WAY: "chosen" (by the reads' cost, as the tool does), "index" (the n-gram index
// whenever it can answer, as if every file were in memory) or "scan" (the n-gram index left
// aside). bench/ngram_costs.sh times each way as a whole process.
#include <cstdio>
#include <cstring>
#include <string>

#include "wordlist/list/line_index.h"
#include "wordlist/ngram/read_cost.h"
#include "wordlist/scan/match_scan.h"

namespace {
// Every file in memory: the index answers whatever it can narrow.
struct AllInMemory final : ReadProbe {
    double inMemory(int, int64_t, int64_t) const override { return 1; }
    double seekSeconds(int, const std::vector<int64_t>&) const override { return 0; }
    double streamBytesPerSecond(int, int64_t) const override { return 1e12; }
};
} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "chosen") && std::strcmp(argv[1], "index") &&
                      std::strcmp(argv[1], "scan"))) {
        std::fprintf(stderr, "usage: ngram_way chosen|index|scan DIR PATTERN\n");
        return 2;
    }
    const std::string way = argv[1];
    const std::string index = std::string(argv[2]) +
                              "/Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words)"
                              ".sorted.ind";
    LineIndex opened = openLineIndex(index);
    if (!opened.isOpen()) {
        std::fprintf(stderr, "ngram_way: %s: %s\n", index.c_str(), opened.openProblem.c_str());
        return 2;
    }
    const int64_t entries = opened.entryCount;
    closeLineIndex(opened);
    const AllInMemory allInMemory;
    MatchScan::Options options;
    options.useNgrams = way != "scan";
    if (way == "index") options.readProbe = &allInMemory;
    MatchScan scan(options);
    scan.start(index, entries, argv[3]);
    scan.wait();
    const ScanProgress p = scan.progress();
    if (p.failed) return 2;
    std::printf("%lld %s\n", static_cast<long long>(p.matches),
                p.fromNgrams ? "index" : (p.readList ? "list" : "line index"));
    return 0;
}
