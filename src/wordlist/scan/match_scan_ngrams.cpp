// The scan's other way to its matches: the n-gram index beside the line index, when it is there
// and the list's, publishes the matches of the range in list order in place of the blocks.
#include <algorithm>
#include <sys/stat.h>

#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "wordlist/list/records.h"

#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/ngram_query.h"
#include "wordlist/scan/match_scan.h"

bool MatchScan::answerFromNgrams(EntryRange range) {
    // A text without wildcards is its own prefix: the range found holds every match already, a
    // block or two of the index, and no gram list is worth reading for it.
    if (!pattern_->regex() && pattern_->prefix().size() == pattern_->text().size()) return false;
    if (!options_.useNgrams || !planNgramQuery(*pattern_).usesIndex()) return false;
    constexpr std::string_view suffix = ".ind";
    const std::string listPath = indexPath_.ends_with(suffix)
                                     ? indexPath_.substr(0, indexPath_.size() - suffix.size())
                                     : std::string();
    NgramIndex index;
    const NgramIndex::Opened opened =
        index.open(ngramIndexPathFor(indexPath_), listPath, indexPath_, entryCount_);
    if (opened != NgramIndex::Opened::ok) {
        std::lock_guard lock(mutex_);
        progress_.ngramProblem = index.problem();
        return false;
    }
    const NgramSink sink = [&](std::vector<EntryRun>&& runs, EntryNumber through) {
        std::lock_guard lock(mutex_);
        set_.append(runs);
        progress_.matches = set_.count();
        progress_.scanned = std::clamp<int64_t>(through - range.first + 1, 0, range.size());
        changed_.notify_all();
    };
    // What the scan would read instead: the word list for the whole list when it is there and
    // smaller (drive() checks later that it stands for the index), else the range's records.
    ScanReads scan{options_.readProbe, fd_, (range.first - 1) * recordLength,
                   range.size() * recordLength};
    FileDescriptor list;
    if (range.size() == entryCount_ && options_.useList && !listPath.empty()) {
        std::string why;
        list = openRegularFile(listPath, why);
        struct stat st {};
        if (list.isOpen() && ::fstat(list.get(), &st) == 0 && st.st_size > 0 &&
            int64_t(st.st_size) < scan.bytes)
            scan = {options_.readProbe, list.get(), 0, int64_t(st.st_size)};
    }
    const NgramOutcome outcome = ::answerFromNgrams(index, *pattern_, range, fd_, cancelled_, sink,
                                                    scan, options_.matchedRecord);
    std::scoped_lock lock(cacheMutex_, mutex_);
    if (outcome == NgramOutcome::answered) {
        progress_.fromNgrams = true;
        if (!cancelled_) progress_.scanned = range.size();
        changed_.notify_all();
        return true;
    }
    if (outcome == NgramOutcome::damaged) {
        // What it gave may lack matches: forgotten, and the range scanned instead.
        progress_.ngramProblem = index.problem();
        for (Cached& c : cache_)
            c = Cached{};
        set_ = MatchSet(options_.limits);
        progress_.matches = progress_.scanned = 0;
        changed_.notify_all();
    }
    return false;
}
