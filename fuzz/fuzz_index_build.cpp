// The index build over arbitrary word-list bytes: one 47-byte record per line, each exactly the
// line padded with spaces to 45 bytes, then CR LF, the whole cut to 47 bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/line_index.h"

namespace {

// An independent model to compare with the built index. A final newline opens no further record:
// "a\n" gives one, "a\n\n" gives two, the second all spaces.
std::string expectedRecords(const std::string& list) {
    std::string out;
    size_t start = 0;
    while (start < list.size()) {
        size_t lf = list.find('\n', start);
        size_t end = lf == std::string::npos ? list.size() : lf;
        std::string line = list.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 45) line.resize(45, ' ');
        // The line end goes on before the cut, so a 46-byte line keeps only the CR and one of 47
        // bytes or more keeps neither.
        line += "\r\n";
        out += line.substr(0, 47);
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    const std::string listPath = scratchDir() + "/list", indexPath = scratchDir() + "/list.ind";
    // Inputs share one directory per process; an index left by the previous input would fail the
    // empty-list check below.
    std::filesystem::remove(indexPath);
    // The temporary stream closes at the end of this statement, so the list is flushed before the
    // build reads it.
    std::ofstream(listPath, std::ios::binary | std::ios::trunc) << list;

    IndexBuildResult result = buildLineIndex(listPath, indexPath);
    if (list.empty()) {
        if (result.ok || std::filesystem::exists(indexPath)) std::abort();
        return 0;
    }
    if (!result.ok) std::abort();
    std::ifstream in(indexPath, std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), {});
    const std::string expected = expectedRecords(list);
    if (index != expected || result.records * 47 != int64_t(expected.size())) std::abort();
    return 0;
}
