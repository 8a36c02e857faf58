// Whether a line index belongs to the word list beside it. A build gives the index the list's own
// modification time, to the nanosecond, so "this index is this list's" is a fact that survives
// copies with their dates (cp -p, rsync -a, tar) and clocks that disagree, not a guess from which
// file is newer. Anyone can set a modification time, so two facts no one else can forge decide
// as well: the list's change time (set by the system at every change, never by hand) is not later
// than the index's own, and the index is owned by the list's owner or the user running the
// program and can be written by no one else.
#pragma once

#include <string>
#include <sys/types.h>

struct stat;

enum class IndexStanding {
    missing,     // no index file
    listsOwn,    // carries the list's modification time, and the list has not been changed
                 // since the index was made: built from this very list
    olderRule,   // built before indexes carried their list's time, and the list has not been
                 // touched since (its change time is not later than the index's time, which
                 // is not later than the index's own change time)
    notTheLists, // the list was edited, replaced or given another date since the index was built
    foreign,     // owned by someone other than the list's owner and the user running, or
                 // writable by others: its records could be anyone's, whatever its dates say
    listMissing, // an index without its list: used as it is
};

IndexStanding indexStanding(const std::string& wordlistPath, const std::string& indexPath);
// `index` may stand for an n-gram index as well: the same dates and owners decide.
IndexStanding indexStanding(const struct stat& list, const struct stat& index);

// Whether a file owned so may stand for a file of `trusted`'s: owned by the user running, or by
// `trusted` with no write permission for its group or others.
bool ownedAsTrusted(const struct stat& file, uid_t trusted);

// The index's records may be shown for this list.
inline bool indexUsable(IndexStanding s) {
    return s == IndexStanding::listsOwn || s == IndexStanding::olderRule ||
           s == IndexStanding::listMissing;
}
// The list's lines may be read in place of the index's records: only on the identity.
inline bool listStandsForIndex(IndexStanding s) {
    return s == IndexStanding::listsOwn;
}
// An index is there, and it is not the list's (it is replaced by a build, never used).
inline bool notTheListsIndex(IndexStanding s) {
    return s == IndexStanding::notTheLists || s == IndexStanding::foreign;
}

// Why an index that is not usable is refused, for messages ("built from another ...").
const char* standingProblem(IndexStanding s);

// What a message adds, after "not built from the word list ... beside it", about an index that is
// not the list's, from the two files' facts: whose it is and who else may write it when that bars
// it ("; it belongs to mallory (uid 1001), neither you nor the word list's owner"), that the list
// changed after it when only the change time tells ("; the word list was changed after it was
// built"), or nothing.
std::string standingDetail(const struct stat& list, const struct stat& index);
std::string standingDetail(const std::string& wordlistPath, const std::string& indexPath);
// Whose a foreign index is, as a clause ("belongs to mallory (uid 1001), neither you nor the word
// list's owner"); empty when the index is not foreign.
std::string foreignOwnerClause(const std::string& wordlistPath, const std::string& indexPath);

// Gives the index open on indexFd the list's modification time. 0, or the errno of the failure.
int markIndexAsLists(int indexFd, const struct stat& list);

// True when both files exist and the index is not the list's (see indexStanding).
bool indexIsStale(const std::string& wordlistPath, const std::string& indexPath);
