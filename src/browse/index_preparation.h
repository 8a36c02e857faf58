// Getting the line index ready for a browser run, with the program's error cue when it cannot.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* errorCue = "L16V32O3g-g-<<d+";

// How the preparation ended.
enum class IndexState {
    ready,           // the index is there, with entryCount whole records
    noWordList,      // no index, and the word list is missing, empty or cannot be read
    noWholeRecord,   // the index holds not one whole record
    indexUnreadable, // the index is there but cannot be opened, or is no regular file
    notBuilt,        // the build failed for another reason (the index could not be written)
    cancelled,       // the user cancelled the build with Esc
};

struct PreparedIndex {
    int64_t entryCount = 0; // 0 unless ready
    IndexState state = IndexState::notBuilt;
    bool wordlistWasMissing = false; // noWordList: no file of its name was there
    bool emptyWordlistLeft = false;  // ... and an empty one was made in its place
    std::string reason; // why, in the system's words ("Permission denied"), when it failed
};

// The reason at the end of a message ("cannot create F: No space left on device" gives "No space
// left on device"): the part after its last ": ", or the whole message.
std::string reasonIn(const std::string& message);

// Uses the index when it is there and belongs to the word list; otherwise builds it, with
// the progress panel and Esc to cancel when that takes a while (watched_build.h). Every failure
// plays the error cue; a cancelled build plays none. A missing word list is left behind as an
// empty file. Key events waiting from before are dropped first, so only presses made during the
// preparation and the browsing after it count.
PreparedIndex prepareIndex();

// prepareIndex's entry count: 0 when there is no index to browse.
int64_t prepareLineIndex();

// prepareIndex, then for every failure a panel that says why and names the file and the folder
// it was looked for in, until a key is pressed. Returns the entry count.
int64_t prepareLineIndexOrExplain();
