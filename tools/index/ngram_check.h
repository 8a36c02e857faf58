// check's look at the n-gram index beside the line index: whose it is, its header and every part
// of it against its checksum, as grep and the viewer would find them.
#pragma once

#include <string>

namespace index_tool {

struct NgramCheck {
    bool present = false; // there is a file (or anything else) under the n-gram index's name
    std::string problem;  // why it is not usable (names the file as opened); empty when it is
    long long grams = 0;
};

// Checks the n-gram index at `path` of the list at `listPath`, whose line index at `indexPath`
// holds `entryCount` entries: reads its directory and every posting list.
NgramCheck checkNgramIndex(const std::string& path, const std::string& listPath,
                           const std::string& indexPath, long long entryCount);

} // namespace index_tool
