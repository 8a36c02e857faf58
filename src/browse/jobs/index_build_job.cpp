// The worker of a viewer's index build and what it shares with the program's thread.
#include "browse/jobs/index_build_job.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "browse/jobs/worker_priority.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/build_room.h"
#include "wordlist/list/line_layout.h"

struct IndexBuildJob::Shared {
    std::atomic<int64_t> bytesDone{0}, bytesTotal{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> removedOther{false}; // the index that was not the list's made room
    EntryOffsets offsets;
    mutable std::mutex mutex;
    mutable std::condition_variable finished;
    bool done = false;
    IndexBuildResult result;
    std::vector<std::string> layoutWarnings;
};

namespace {

// The room check, then the build: on the worker, since removing an old index of many gigabytes
// takes a while too.
IndexBuildResult buildWithRoom(const std::string& wordlistPath, const std::string& indexPath,
                               std::atomic<int64_t>& bytesDone, std::atomic<int64_t>& bytesTotal,
                               std::atomic<bool>& cancel, std::atomic<bool>& removedOther,
                               EntryOffsets& offsets, ReadArbiter* turns) {
    waitForEarlierBackgroundWork();       // a build cancelled just before has given its space back
    if (turns) turns->awaitTurn(&cancel); // the room check reads a sample of the list
    const IndexRoom room = makeRoomForIndex(wordlistPath, indexPath);
    removedOther = room.removedOther;
    if (!room.ok()) {
        IndexBuildResult result;
        result.error = indexPath + ": " + room.problem;
        result.reason = room.problem;
        return result;
    }
    return buildLineIndex(
        wordlistPath, indexPath,
        [&](int64_t done, int64_t total) {
            bytesTotal.store(total, std::memory_order_relaxed);
            bytesDone.store(done, std::memory_order_relaxed);
        },
        &cancel, &offsets, turns);
}

} // namespace

IndexBuildJob::IndexBuildJob(std::string wordlistPath, std::string indexPath,
                             std::shared_ptr<ReadArbiter> turns)
    : wordlistPath_(std::move(wordlistPath)), indexPath_(std::move(indexPath)),
      shared_(std::make_shared<Shared>()) {
    // The panel shows the list's size from its first drawing on, before the build reports.
    std::error_code sizeError;
    const auto listBytes = std::filesystem::file_size(wordlistPath_, sizeError);
    if (!sizeError) shared_->bytesTotal = int64_t(listBytes);
    worker_ = std::thread([shared = shared_, list = wordlistPath_, index = indexPath_,
                           turns = std::move(turns)] {
        // The browser reads pages of the same list while the build streams through it: a page
        // queued behind the build's reads would wait tens of milliseconds a probe.
        yieldDiskToOthers();
        IndexBuildResult result;
        try {
            // A file that is no word list is told before the build gets far (it reads a
            // megabyte at most): the panel shows the tool's warnings.
            if (turns) turns->awaitTurn(&shared->cancel);
            std::vector<std::string> warnings = ::layoutWarnings(lookAtFirstLines(list), "");
            {
                std::lock_guard lock(shared->mutex);
                shared->layoutWarnings = std::move(warnings);
            }
            result =
                buildWithRoom(list, index, shared->bytesDone, shared->bytesTotal, shared->cancel,
                              shared->removedOther, shared->offsets, turns.get());
        } catch (const std::exception& e) { // memory that cannot be had: a failed build
            result.error = index + ": " + e.what();
            result.reason = e.what();
        }
        // A build whose name was taken away as it ended was cancelled, not failed.
        if (shared->cancel && !result.ok) result.cancelled = true;
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done = true;
        shared->finished.notify_all();
    });
}

IndexBuildJob::~IndexBuildJob() {
    if (!worker_.joinable()) return;
    cancel();
    // One still blocked after a moment (a write held up by a slow disk) is handed to the
    // background, as Esc does: the program's end waits for it a bounded time, never for ever.
    if (waitFor(endWait))
        worker_.join();
    else
        ::finishInBackground(std::move(worker_));
}

bool IndexBuildJob::done() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

bool IndexBuildJob::waitFor(std::chrono::microseconds time) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->finished.wait_for(lock, time, [this] { return shared_->done; });
}

IndexBuildResult IndexBuildJob::result() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

int64_t IndexBuildJob::bytesDone() const {
    return shared_->bytesDone.load(std::memory_order_relaxed);
}

int64_t IndexBuildJob::bytesTotal() const {
    return shared_->bytesTotal.load(std::memory_order_relaxed);
}

bool IndexBuildJob::removedOtherIndex() const {
    return shared_->removedOther;
}

std::vector<std::string> IndexBuildJob::layoutWarnings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->layoutWarnings;
}

const EntryOffsets& IndexBuildJob::entryOffsets() const {
    return shared_->offsets;
}

void IndexBuildJob::cancel() {
    shared_->cancel = true;
    // The name goes now; the worker removes the file's blocks once it sees the request.
    removeOwnPartialNames(indexPath_);
}

bool IndexBuildJob::cancelling() const {
    return shared_->cancel;
}

void IndexBuildJob::finishInBackground() {
    if (worker_.joinable()) ::finishInBackground(std::move(worker_));
}
