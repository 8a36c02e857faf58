#include "browse/watched_build.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browse/build_progress_panel.h"
#include "console/console.h"

namespace {

constexpr int64_t escapeKey = 27;
// Passes a second while waiting: the window's events, Esc and the end of the build are looked
// at this often.
constexpr int64_t watchRate = 200;

// What the worker and the watching thread share.
struct Build {
    std::atomic<int64_t> bytesDone{0}, bytesTotal{0};
    std::atomic<bool> cancel{false};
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

} // namespace

IndexBuildResult buildWhileWatching(const std::string& wordlistPath, const std::string& indexPath) {
    Build build;
    std::thread worker([&build, wordlistPath, indexPath] {
        IndexBuildResult result = buildLineIndex(
            wordlistPath, indexPath,
            [&build](int64_t done, int64_t total) {
                build.bytesTotal.store(total, std::memory_order_relaxed);
                build.bytesDone.store(done, std::memory_order_relaxed);
            },
            &build.cancel);
        std::lock_guard lock(build.mutex);
        build.result = std::move(result);
        build.done = true;
        build.finished.notify_all();
    });
    // Whatever ends the wait early (the program ending: Q, the close button, a stop signal, a
    // lost X connection; or a test's script running out), the worker is stopped and joined on
    // the way out, so its temporary file is removed before the process ends.
    struct Joiner {
        Build& build;
        std::thread& worker;
        ~Joiner() {
            if (!worker.joinable()) return;
            build.cancel = true;
            worker.join();
        }
    } joiner{build, worker};

    const double start = console::steadySeconds();
    bool panelOpen = false;
    double nextRedraw = 0;
    while (!build.waitFor(std::chrono::microseconds(1'000'000 / watchRate))) {
        console::limitRate(watchRate); // the window's events, on the console's clock
        // Only presses made while it builds count: an Esc still held from before (the hold that
        // left the last browser) cancels nothing.
        for (int64_t event = console::keyHit(); event != 0; event = console::keyHit()) {
            if (event == escapeKey) build.cancel = true;
            // Q quits here too: the program's end unwinds through the joiner below.
            if (event == 'q' || event == 'Q') console::quit();
        }
        const double now = console::steadySeconds();
        if (now - start < progressPanelDelay) continue;
        if (!panelOpen) {
            openBuildProgressPanel(wordlistPath);
            panelOpen = true;
        } else if (now < nextRedraw) {
            continue;
        }
        showBuildProgress(BuildProgress{build.bytesDone.load(std::memory_order_relaxed),
                                        build.bytesTotal.load(std::memory_order_relaxed),
                                        console::steadySeconds() - start, build.cancel.load()});
        nextRedraw = now + progressRedrawSeconds;
    }
    worker.join();
    return build.result;
}
