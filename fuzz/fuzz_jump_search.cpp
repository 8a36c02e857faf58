// The jump search on random sorted lists against a plain reading of its rule: the first entry
// equal to the text, else where the binary search as written comes to rest.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "wordlist/list/jump_search.h"
#include "wordlist/list/line_index.h"

namespace {

// The answer by a linear reading: equal keys give the first of them; otherwise the loop's
// resting place: the last key smaller than the text, entry 1 when none is, and the
// second-to-last entry when every key is smaller.
int64_t reference(const std::vector<std::string>& keys, const std::string& text) {
    const int64_t n = int64_t(keys.size());
    for (int64_t i = 0; i < n; ++i)
        if (keys[size_t(i)] == text) return i + 1;
    int64_t smaller = 0;
    for (int64_t i = 0; i < n; ++i)
        if (compareKeys(keys[size_t(i)], text) < 0) smaller = i + 1;
    if (smaller == 0) return 1;
    if (smaller == n) return n > 1 ? n - 1 : 1;
    return smaller;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Words from a tiny alphabet (so equal keys and prefixes are common), then the text.
    static const char alphabet[] = {'a', 'b', 'B', ' ', '*', char(0xE9)};
    std::vector<std::string> words;
    std::string current;
    size_t i = 0;
    const size_t count = size_t(data[i++] % 60) + 1;
    while (i < size && words.size() < count) {
        uint8_t b = data[i++];
        if (b % 8 == 7 || current.size() == 31) {
            words.push_back(current);
            current.clear();
        } else {
            current += alphabet[b % 6];
        }
    }
    if (words.empty()) words.push_back(current);
    std::string text;
    while (i < size && text.size() < 34)
        text += alphabet[data[i++] % 6];

    std::vector<std::string> lines;
    for (const std::string& w : words)
        lines.push_back("AHD" + std::string(11, '.') + w);
    std::vector<std::string> keys;
    std::string index;
    for (const std::string& line : lines) {
        char record[recordLength];
        formRecord(line, record);
        Entry e;
        std::copy(record, record + recordLength, e.bytes);
        keys.push_back(entryKey(e));
        index.append(record, recordLength);
    }
    // The search needs the list in key order; sort the records by key, stable.
    std::vector<size_t> order(keys.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compareKeys(keys[a], keys[b]) < 0; });
    std::string sorted;
    std::vector<std::string> sortedKeys;
    for (size_t k : order) {
        sorted.append(index, k * recordLength, recordLength);
        sortedKeys.push_back(keys[k]);
    }
    const std::string indexPath = scratchDir() + "/list.ind";
    std::ofstream(indexPath, std::ios::binary | std::ios::trunc) << sorted;

    LineIndex handle = openLineIndex(indexPath);
    const std::string search = searchTextFor(text);
    EntryNumber found = jumpSearchSilent(handle, int64_t(sortedKeys.size()), search);
    closeLineIndex(handle);
    if (found != reference(sortedKeys, search)) std::abort();
    return 0;
}
