// The records of a scan's matches read back from the line index, in list order, for what is
// counted of them (their corpora, their words). Every record read is matched again (a stretch
// the match set keeps only by its bounds holds others; a scan that started over on the index
// may have published matches of a list that was not its own), so only true matches are handed
// over. Records close together are read in one piece. Used on one thread; the scan may still be
// running.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "wordlist/pattern/pattern.h"
#include "wordlist/scan/match_scan.h"

class MatchRecords {
  public:
    // Reads from the index open on `indexFd`; `pattern` is the scan's and outlives this.
    MatchRecords(int indexFd, const Pattern& pattern) : fd_(indexFd), pattern_(pattern) {}

    using Visit = std::function<void(EntryNumber n, const char* record)>;
    // Hands each match the scan has published after those read so far to `visit`, in list
    // order, reading about `most` records at most (0: no limit). False when a read failed
    // (errno says why); what was handed over before stands.
    bool readMore(const MatchScan& scan, int64_t most, const Visit& visit);
    // The entries up to this one are read.
    EntryNumber through() const { return through_; }
    // Goes on after entry n, the records up to it taken as read (they came another way).
    void skipThrough(EntryNumber n) { through_ = std::max(through_, n); }
    // Reads from the first match on again.
    void restart() { through_ = 0; }

  private:
    bool readSpans(const std::vector<EntryRun>& spans, const Visit& visit);

    int fd_;
    const Pattern& pattern_;
    EntryNumber through_ = 0;
    std::vector<char> buffer_;
};
