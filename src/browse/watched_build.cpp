#include "browse/watched_build.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "browse/build_progress_panel.h"
#include "console/console.h"
#include "wordlist/build/background_removal.h"
#include "wordlist/build/build_room.h"
#include "wordlist/build/time_left.h"

namespace {

constexpr int64_t escapeKey = 27;
// Passes a second while waiting: the window's events, Esc and the end of the build are looked
// at this often.
constexpr int64_t watchRate = 200;
// How long a cancelled build is waited for before it is left to end in the background: most end
// at once, but one whose write is held up by a slow disk may take seconds.
constexpr double cancelWaitSeconds = 0.15;

// What the worker and the watching thread share.
struct Build {
    std::atomic<int64_t> bytesDone{0}, bytesTotal{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> removedOther{false}; // the index that was not the list's made room
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    IndexBuildResult result;

    // Waits until the build is done or the time is up; true when it is done.
    bool waitFor(std::chrono::microseconds time) {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, time, [this] { return done; });
    }
};

// The room check, then the build: on the worker, since removing an old index of many gigabytes
// takes a while too.
IndexBuildResult buildWithRoom(const std::string& wordlistPath, const std::string& indexPath,
                               Build& build) {
    waitForEarlierBackgroundWork(); // a build cancelled just before has given its space back
    const IndexRoom room = makeRoomForIndex(wordlistPath, indexPath);
    build.removedOther = room.removedOther;
    if (!room.ok()) {
        IndexBuildResult result;
        result.error = indexPath + ": " + room.problem;
        result.reason = room.problem;
        return result;
    }
    return buildLineIndex(
        wordlistPath, indexPath,
        [&build](int64_t done, int64_t total) {
            build.bytesTotal.store(total, std::memory_order_relaxed);
            build.bytesDone.store(done, std::memory_order_relaxed);
        },
        &build.cancel);
}

} // namespace

IndexBuildResult buildWhileWatching(const std::string& wordlistPath, const std::string& indexPath) {
    // Shared with the worker, which may outlive this call once cancelled.
    const auto build = std::make_shared<Build>();
    // The panel shows the list's size from its first drawing on, before the build reports.
    std::error_code sizeError;
    const auto listBytes = std::filesystem::file_size(wordlistPath, sizeError);
    if (!sizeError) build->bytesTotal = int64_t(listBytes);
    std::thread worker;
    try {
        worker = std::thread([build, wordlistPath, indexPath] {
            IndexBuildResult result;
            try {
                result = buildWithRoom(wordlistPath, indexPath, *build);
            } catch (const std::exception& e) { // memory that cannot be had: a failed build
                result.error = indexPath + ": " + e.what();
                result.reason = e.what();
            }
            std::lock_guard lock(build->mutex);
            build->result = std::move(result);
            build->done = true;
            build->finished.notify_all();
        });
    } catch (const std::system_error& e) { // no thread to be had (an address space limit)
        IndexBuildResult result;
        result.reason = "cannot start a thread: " + e.code().message();
        result.error = indexPath + ": " + result.reason;
        return result;
    }
    // Whatever ends the wait early (the program ending: Q, the close button, a stop signal, a
    // lost X connection; or a test's script running out), the worker is stopped on the way out
    // and joined once it has ended, so its temporary file is removed before the process ends.
    // One still blocked after a moment is handed to the background, as Esc does: the program's
    // end waits for it a bounded time (main.cpp), never for ever.
    struct Joiner {
        Build& build;
        std::thread& worker;
        ~Joiner() {
            if (!worker.joinable()) return;
            build.cancel = true;
            if (build.waitFor(std::chrono::microseconds(int64_t(cancelWaitSeconds * 1e6))))
                worker.join();
            else
                finishInBackground(std::move(worker));
        }
    } joiner{*build, worker};

    const double start = console::steadySeconds();
    bool panelOpen = false;
    double nextRedraw = 0;
    double cancelledAt = -1;
    TimeLeft timeLeft;
    while (!build->waitFor(std::chrono::microseconds(1'000'000 / watchRate))) {
        console::limitRate(watchRate); // the window's events, on the console's clock
        const double now = console::steadySeconds();
        // Only presses made while it builds count: an Esc still held from before (the hold that
        // left the last browser) cancels nothing.
        for (int64_t event = console::keyHit(); event != 0; event = console::keyHit()) {
            if (event == escapeKey && cancelledAt < 0) {
                build->cancel = true;
                cancelledAt = now;
            }
            // Q quits here too: the program's end unwinds through the joiner below.
            if (event == 'q' || event == 'Q') console::quit();
        }
        if (cancelledAt >= 0 && now - cancelledAt >= cancelWaitSeconds) {
            // Still winding down: it ends on its own, its file goes, and the program's end
            // waits for it; the next build waits for it before it starts.
            finishInBackground(std::move(worker));
            IndexBuildResult result;
            result.cancelled = true;
            result.error = result.reason = "cancelled";
            return result;
        }
        const int64_t done = build->bytesDone.load(std::memory_order_relaxed);
        timeLeft.record(now - start, done);
        if (now - start < progressPanelDelay) continue;
        const bool opening = !panelOpen;
        if (!opening && now < nextRedraw) continue;
        panelOpen = true;
        const int64_t total = build->bytesTotal.load(std::memory_order_relaxed);
        const BuildProgress progress{done,
                                     total,
                                     timeLeft.rate(),
                                     timeLeft.secondsLeft(total),
                                     build->cancel,
                                     build->removedOther};
        if (opening)
            openBuildProgressPanel(wordlistPath, progress);
        else
            showBuildProgress(progress);
        nextRedraw = now + progressRedrawSeconds;
    }
    worker.join();
    return build->result;
}
