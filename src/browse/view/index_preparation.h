// Getting the line index ready for a browser run, with the program's error cue when it cannot.
#pragma once

#include <cstdint>
#include <string>

#include "wordlist/indexing/index_builder.h"

struct IndexBuildSlot;

inline constexpr const char* errorCue = "L16V32O3g-g-<<d+";

// How the preparation ended.
enum class IndexState {
    ready,           // the index is there, with entryCount whole records
    noWordList,      // no index, and the word list is missing, empty or cannot be read
    noWholeRecord,   // the index holds not one whole record
    indexUnreadable, // the index is there but cannot be opened, or is no regular file
    notBuilt,        // the build failed for another reason (the index could not be written)
    listChanged,     // the word list changed while its index was built: no index was kept
    cancelled,       // the user cancelled the build with Esc
    building,        // the index is being built in the slot; the list itself can be browsed
};

struct PreparedIndex {
    int64_t entryCount = 0; // 0 unless ready
    IndexState state = IndexState::notBuilt;
    bool wordlistWasMissing = false; // noWordList: no file of its name was there
    bool emptyWordlistLeft = false;  // ... and an empty one was made in its place
    std::string reason; // why, in the system's words ("Permission denied"), when it failed
    KeyOrderBreak outOfOrder; // ready from a build: the first line it found out of key order
    std::string foreignIndex; // a failed build: whose the index there is, when it is another's
                              // ("belongs to mallory (uid 1001), neither you nor ...")
};

// The reason at the end of a message ("cannot create F: No space left on device" gives "No space
// left on device"): the part after its last ": ", or the whole message.
std::string reasonIn(const std::string& message);

// Uses the index when it is there and belongs to the word list; otherwise builds it, with
// the progress panel and Esc to cancel when that takes a while (watched_build.h). Every failure
// plays the error cue; a cancelled build plays none. A missing word list is left behind as an
// empty file. Key events waiting from before are dropped first, so only presses made during the
// preparation and the browsing after it count.
//
// With `browseWhileBuilding` (a plain lookup) and a word list that can be read, a build that is
// needed runs in `slot` instead (or goes on there, when a lookup left it running) and the state
// is building: the caller browses the list meanwhile. A build that `slot` holds and that has
// ended is taken from it first.
PreparedIndex prepareIndex(IndexBuildSlot* slot = nullptr, bool browseWhileBuilding = false);

// How a build's result stands as a preparation's (the error cue played for a failure).
PreparedIndex preparedFromBuild(const IndexBuildResult& built, bool listMissing = false);

// prepareIndex's entry count: 0 when there is no index to browse.
int64_t prepareLineIndex();

// For a preparation that failed, a panel that says why and names the file and the folder it was
// looked for in, until a key is pressed; nothing otherwise.
void explainUnpreparedIndex(const PreparedIndex& prepared);

// prepareIndex, then explainUnpreparedIndex.
PreparedIndex prepareIndexOrExplain(IndexBuildSlot* slot = nullptr,
                                    bool browseWhileBuilding = false);
