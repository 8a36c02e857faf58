// Jump search and entry fetches on a warm 10-million-entry line index (Google Benchmark), with
// a bare pread of 47 bytes as the baseline of a fetch.
// Usage: jump_search [--entries=N] [benchmark flags]. The index is built in a fresh directory
// under /tmp with the program's own build pass and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/jump_search.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"

namespace {

int64_t entries = 10'000'000;
LineIndex benchIndex;            // the line index every benchmark reads
std::vector<std::string> hits;   // keys of random entries
std::vector<std::string> misses; // texts between two keys
std::vector<EntryNumber> numbers;

// A sorted list: a 7-letter base-26 counter, then a tail of 0-8 letters.
void writeList(const std::string& path, int64_t count) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::string line;
    for (int64_t i = 0; i < count; ++i) {
        char word[7];
        int64_t v = i;
        for (int k = 6; k >= 0; --k, v /= 26)
            word[k] = char('a' + v % 26);
        line.assign("AHD           ");
        line.append(word, 7);
        line.append(size_t(i % 9), 'x');
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
}

void BM_JumpSearchHit(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jumpSearchSilent(benchIndex, entries, hits[i++ % hits.size()]));
    }
}
BENCHMARK(BM_JumpSearchHit)->Unit(benchmark::kMicrosecond);

void BM_JumpSearchMiss(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            jumpSearchSilent(benchIndex, entries, misses[i++ % misses.size()]));
    }
}
BENCHMARK(BM_JumpSearchMiss)->Unit(benchmark::kMicrosecond);

void BM_FetchEntry(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fetchEntry(benchIndex, numbers[i++ % numbers.size()]));
    }
}
BENCHMARK(BM_FetchEntry)->Unit(benchmark::kNanosecond);

// Baseline: the bare system call a fetch makes, on a descriptor of its own.
void BM_BarePread47(benchmark::State& state) {
    const int fd = ::open(lineIndexName, O_RDONLY);
    char record[recordLength];
    size_t i = 0;
    for (auto _ : state) {
        const EntryNumber n = numbers[i++ % numbers.size()];
        benchmark::DoNotOptimize(::pread(fd, record, sizeof record, (n - 1) * recordLength));
    }
    ::close(fd);
}
BENCHMARK(BM_BarePread47)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--entries="))
            entries = std::atoll(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    char dirTemplate[] = "/tmp/tarvolique-bench-XXXXXX";
    if (!::mkdtemp(dirTemplate)) return 1;
    const std::filesystem::path dir = dirTemplate;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    writeList(wordlistName, entries);
    IndexBuildResult built = buildLineIndex(wordlistName, lineIndexName);
    std::filesystem::remove(wordlistName);
    if (!built.ok) {
        std::fprintf(stderr, "jump_search: index build failed: %s\n", built.error.c_str());
        return 1;
    }
    benchIndex = openLineIndex(lineIndexName);

    std::mt19937_64 random(42);
    std::uniform_int_distribution<EntryNumber> pick(1, entries);
    for (int i = 0; i < 4096; ++i) {
        const EntryNumber n = pick(random);
        numbers.push_back(n);
        const std::string key = entryKey(fetchEntry(benchIndex, n));
        hits.push_back(key);
        misses.push_back(key + "!"); // sorts between this key and the next
    }
    // Warm: every page of the index in the file cache before timing.
    for (EntryNumber n = 1; n <= entries; n += 80)
        benchmark::DoNotOptimize(fetchEntry(benchIndex, n));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeLineIndex(benchIndex);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
