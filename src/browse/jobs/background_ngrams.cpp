// The background n-gram build's worker, its start when a lookup needs it, and its bounded end.
#include "browse/jobs/background_ngrams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "browse/jobs/worker_priority.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"
#include "wordlist/list/index_freshness.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist/ngram/ngram_builder.h"
#include "wordlist/ngram/ngram_index.h"
#include "wordlist/ngram/ngram_room.h"

namespace {

// The entries of the current folder's line index when it is there and its list's; else 0.
int64_t listsOwnIndexEntries() {
    struct stat index;
    if (::stat(lineIndexName, &index) != 0 || !S_ISREG(index.st_mode)) return 0;
    if (indexIsStale(wordlistName, lineIndexName)) return 0;
    LineIndex opened = openLineIndex(lineIndexName);
    const int64_t entries = opened.isOpen() ? opened.entryCount : 0;
    closeLineIndex(opened);
    return entries;
}

} // namespace

BackgroundNgramBuild::~BackgroundNgramBuild() {
    finish();
}

void BackgroundNgramBuild::finish() {
    if (!worker_.joinable()) return;
    shared_->cancel = true;
    // The name goes now: the worker, at idle priority, may not run again before the process ends.
    removeOwnPartialNames(ngramIndexPathFor(lineIndexName));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(endWaitSeconds);
    while (shared_->state == NgramBuildState::running &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (shared_->state == NgramBuildState::running)
        finishInBackground(std::move(worker_)); // removes its file as it ends
    else
        worker_.join();
}

void BackgroundNgramBuild::startWhenNeeded() {
    if (tried_) return;
    const int64_t entries = listsOwnIndexEntries();
    if (entries == 0) return; // looked at again once the line index is there
    const std::string ngramPath = ngramIndexPathFor(lineIndexName);
    NgramIndex existing;
    if (existing.open(ngramPath, wordlistName, lineIndexName, entries) == NgramIndex::Opened::ok) {
        if (shared_->state == NgramBuildState::elsewhere) shared_->state = NgramBuildState::idle;
        return;
    }
    // Only a missing file or one that is not this list's is replaced: a pipe, a device or a
    // folder of that name is someone's own, and the scan answers without it.
    struct stat there;
    if (::stat(ngramPath.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        tried_ = true;
        {
            std::lock_guard lock(shared_->problemMutex);
            shared_->problem = ngramPath + " is not a regular file";
        }
        shared_->state = NgramBuildState::failed;
        return;
    }
    // What a build killed on its way left goes first; one that still runs is left to finish,
    // and looked at again at the next lookup.
    removeStalePartialIndexes(ngramPath);
    if (partialIndexBeingWritten(ngramPath)) {
        shared_->state = NgramBuildState::elsewhere;
        return;
    }
    tried_ = true;
    if (const std::string problem = ngramRoomProblem(lineIndexName, ngramPath, freeSpace_);
        !problem.empty()) {
        {
            std::lock_guard lock(shared_->problemMutex);
            shared_->problem = problem;
        }
        shared_->state = NgramBuildState::noRoom;
        return;
    }
    shared_->state = NgramBuildState::running;
    worker_ = std::thread([shared = shared_, ngramPath, turns = turns_] {
        yieldProcessorAndDiskToOthers();
        const NgramBuildProgress progress = [&shared](int64_t done, int64_t total) {
            shared->total.store(total, std::memory_order_relaxed);
            shared->done.store(done, std::memory_order_relaxed);
        };
        NgramBuildOptions options;
        options.turns = turns.get();
        const NgramBuildResult result = buildNgramIndex(wordlistName, lineIndexName, ngramPath,
                                                        progress, &shared->cancel, options);
        if (!result.ok) {
            std::lock_guard lock(shared->problemMutex);
            shared->problem = result.cancelled ? "cancelled" : result.error;
        }
        shared->state = result.ok ? NgramBuildState::made : NgramBuildState::failed;
    });
}

NgramBuildStatus BackgroundNgramBuild::status() const {
    NgramBuildStatus status;
    status.state = shared_->state;
    const int64_t total = shared_->total.load(std::memory_order_relaxed);
    if (total > 0)
        status.fraction = double(shared_->done.load(std::memory_order_relaxed)) / double(total);
    if (status.state == NgramBuildState::noRoom || status.state == NgramBuildState::failed) {
        std::lock_guard lock(shared_->problemMutex);
        status.problem = shared_->problem;
    }
    return status;
}

std::string ngramStatusLine(const NgramBuildStatus& status, bool sawRunning) {
    switch (status.state) {
    case NgramBuildState::running: {
        const int percent = std::clamp(int(std::floor(status.fraction * 100)), 0, 99);
        return "n-gram index being made: " + std::to_string(percent) +
               "%; patterns scan the list meanwhile";
    }
    case NgramBuildState::made:
        return sawRunning ? "n-gram index made: the next pattern answers from it" : "";
    case NgramBuildState::noRoom:
        return "no n-gram index: no room on the disk (" + status.problem + ")";
    case NgramBuildState::failed:
        return "no n-gram index: " + status.problem;
    case NgramBuildState::elsewhere:
        return "n-gram index being made by another program";
    case NgramBuildState::idle:
        break;
    }
    return "";
}
