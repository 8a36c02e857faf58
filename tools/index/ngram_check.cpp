// check's look at the n-gram index: its identity, its header and every part.
#include "ngram_check.h"

#include <sys/stat.h>
#include <vector>

#include "wordlist_access.h"

namespace index_tool {

NgramCheck checkNgramIndex(const std::string& path, const std::string& listPath,
                           const std::string& indexPath, long long entryCount) {
    NgramCheck check;
    struct stat st;
    check.present = ::lstat(path.c_str(), &st) == 0;
    if (!check.present) return check;
    NgramIndex index;
    const NgramIndex::Opened opened = index.open(path, listPath, indexPath, entryCount);
    if (opened == NgramIndex::Opened::missing) {
        check.present = false;
        return check;
    }
    if (opened != NgramIndex::Opened::ok) {
        check.problem = index.problem();
        return check;
    }
    // The directory as it lies, then each page read through the index (checked against the
    // fences) and each posting list read to its end (checked against its count and hash).
    const auto& header = index.header();
    std::vector<ngram::NgramDirectoryEntry> directory(size_t(header.gramCount));
    const int64_t bytes = int64_t(directory.size() * sizeof(ngram::NgramDirectoryEntry));
    if (readFully(index.fd(), reinterpret_cast<char*>(directory.data()), size_t(bytes),
                  int64_t(header.directoryOffset)) != bytes) {
        check.problem = path + ": cannot read it: " + systemError();
        return check;
    }
    std::vector<uint32_t> codes;
    codes.reserve(directory.size());
    for (const auto& e : directory)
        codes.push_back(e.code);
    if (!index.readPagesOf(codes)) {
        check.problem = index.problem();
        return check;
    }
    for (const auto& e : directory) {
        std::optional<ngram::NgramDirectoryEntry> found;
        if (!index.find(e.code, found) || !found) {
            if (index.problem().empty()) index.damaged("a page of its directory");
            check.problem = index.problem();
            return check;
        }
        if (found->flags & ngram::commonFlag) continue; // too common to have a list
        PostingCursor list(index.fd(), *found, int64_t(header.entryCount));
        if (!list.finish()) {
            index.damaged("a posting list does not agree with its checksum");
            check.problem = index.problem();
            return check;
        }
    }
    AnagramIndex anagrams;
    if (!anagrams.open(index) || !anagrams.checkEveryGroup()) {
        check.problem = index.problem();
        return check;
    }
    check.grams = (long long)directory.size();
    return check;
}

} // namespace index_tool
