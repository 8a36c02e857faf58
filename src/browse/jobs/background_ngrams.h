// The n-gram index made while the viewer is used: once the line index is its list's and the
// n-gram index beside it is missing or not the list's, one thread builds it at idle priority
// (processor and disk), so that wildcard lookups answer from it as soon as it is complete. A scan
// that started before goes on as it started. The build is never waited for by a key or a frame.
//
// Threads: one worker, started by startWhenNeeded on the program's thread, runs buildNgramIndex
// (which starts threads of its own and joins them). It shares with the program's thread only the
// `Shared` state: atomics for the cancel request, the progress and the state, and the failure's
// text under a mutex, written once before the state says failed. The program's thread never
// waits on it except when the object ends (every way out of the program unwinds through it): it
// sets the cancel request and removes the temporary file's name (removeOwnPartialNames), waits at
// most `endWaitSeconds` for the worker, which looks at the request between blocks of a megabyte
// and gives the file's blocks back, and hands a worker still
// winding down over to finishInBackground (background_removal.h), which the program's end waits
// for. The worker's reads and writes wait behind the urgent reads marked in the ReadArbiter it
// was given (the browser's).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "wordlist/indexing/build_room.h"
#include "wordlist/indexing/read_arbiter.h"

enum class NgramBuildState {
    idle,     // not started: not needed, or not looked at yet
    running,  // building
    made,     // built in this run
    noRoom,   // not started: the disk has no room for it (`problem` says how much)
    failed,   // stopped by an error (`problem` says which)
    elsewhere // another program is building it
};

struct NgramBuildStatus {
    NgramBuildState state = NgramBuildState::idle;
    double fraction = 0; // of the build, while running
    std::string problem; // noRoom and failed
};

class BackgroundNgramBuild {
  public:
    static constexpr double endWaitSeconds = 0.2;

    // `freeSpace` tells the room the disk has for it; the build asks `turns` before its reads
    // and writes, when given.
    explicit BackgroundNgramBuild(FreeSpaceSource freeSpace = freeSpaceOf,
                                  std::shared_ptr<ReadArbiter> turns = {})
        : freeSpace_(std::move(freeSpace)), turns_(std::move(turns)) {}
    ~BackgroundNgramBuild();
    BackgroundNgramBuild(const BackgroundNgramBuild&) = delete;
    BackgroundNgramBuild& operator=(const BackgroundNgramBuild&) = delete;

    // Starts the build of the current folder's n-gram index when it is needed and has not been
    // tried in this run (a failure is not tried again until the next start of the program).
    void startWhenNeeded();
    NgramBuildStatus status() const;

  private:
    struct Shared {
        std::atomic<bool> cancel{false};
        std::atomic<int64_t> done{0}, total{0};
        std::atomic<NgramBuildState> state{NgramBuildState::idle};
        mutable std::mutex problemMutex;
        std::string problem;
    };
    void finish();

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    FreeSpaceSource freeSpace_;
    std::shared_ptr<ReadArbiter> turns_;
    std::thread worker_;
    bool tried_ = false;
};

// The one short line shown where patterns are typed and read; empty when there is nothing to say.
// `sawRunning`: the build was shown running earlier in this view, so its end is worth a word.
std::string ngramStatusLine(const NgramBuildStatus& status, bool sawRunning);
