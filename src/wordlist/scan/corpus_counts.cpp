// The per-corpus figures in order, named from the corpus legend.
#include "wordlist/scan/corpus_counts.h"

#include <algorithm>

#include "wordlist/list/corpus_legend.h"

std::vector<CorpusCounts::Row> CorpusCounts::rows() const {
    std::vector<Row> rows;
    for (const auto& [code, entries] : counts_) {
        // Undoes the packing of add(), first byte highest: 0x414243 gives "ABC".
        std::string bytes{char(code >> 16), char(code >> 8), char(code)};
        std::string name(corpusNameFor(bytes));
        if (!name.empty() && name.front() == ' ') name.erase(0, 1);
        rows.push_back({std::move(bytes), std::move(name), entries});
    }
    // The map has no order of its own. Codes are its keys and so distinct, which makes the order
    // complete and repeatable.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.entries != b.entries ? a.entries > b.entries : a.code < b.code;
    });
    return rows;
}
