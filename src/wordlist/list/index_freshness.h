// Whether a line index belongs to the word list beside it. A build gives the index the list's own
// modification time, to the nanosecond, so "this index is this list's" is a fact that survives
// copies with their dates (cp -p, rsync -a, tar) and clocks that disagree, not a guess from which
// file is newer.
#pragma once

#include <string>

struct stat;

enum class IndexStanding {
    missing,     // no index file
    listsOwn,    // carries the list's modification time: built from this very list
    olderRule,   // built before indexes carried their list's time, and the list has not been
                 // touched since (its change time is not later than the index's time, which
                 // is not later than the index's own change time)
    notTheLists, // the list was edited, replaced or given another date since the index was built
    listMissing, // an index without its list: used as it is
};

IndexStanding indexStanding(const std::string& wordlistPath, const std::string& indexPath);
IndexStanding indexStanding(const struct stat& list, const struct stat& index);

// The index's records may be shown for this list.
inline bool indexUsable(IndexStanding s) {
    return s == IndexStanding::listsOwn || s == IndexStanding::olderRule ||
           s == IndexStanding::listMissing;
}
// The list's lines may be read in place of the index's records: only on the identity.
inline bool listStandsForIndex(IndexStanding s) {
    return s == IndexStanding::listsOwn;
}

// Why an index that is not usable is refused, for messages ("built from another ...").
const char* standingProblem(IndexStanding s);

// Gives the index open on indexFd the list's modification time. 0, or the errno of the failure.
int markIndexAsLists(int indexFd, const struct stat& list);

// True when both files exist and the index is not the list's (see indexStanding).
bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath);
