// Runs the build on a worker while the window's events go on, with its panel and Esc.
#include "browse/view/watched_build.h"

#include <chrono>
#include <memory>
#include <system_error>

#include "browse/panels/build_progress_panel.h"
#include "console/console.h"
#include "wordlist/indexing/time_left.h"

namespace {

constexpr int64_t escapeKey = 27;
// Passes a second while waiting: the window's events, Esc and the end of the build are looked
// at this often.
constexpr int64_t watchRate = 200;
// How long a cancelled build is waited for before it is left to end in the background: most end
// at once, but one whose write is held up by a slow disk may take seconds.
constexpr double cancelWaitSeconds = 0.15;

} // namespace

IndexBuildResult buildWhileWatching(const std::string& wordlistPath, const std::string& indexPath,
                                    IndexBuildSlot* slot) {
    // A build a lookup left running is watched from where it is; otherwise one starts here.
    // Whatever ends the wait early (the program ending: Q, the close button, a stop signal, a
    // lost X connection; or a test's script running out), the job is destroyed on the way out,
    // which stops the worker and joins it once it has ended, so its temporary file is removed
    // before the process ends; one still blocked after a moment ends in the background.
    std::unique_ptr<IndexBuildJob> job;
    if (slot && slot->job && slot->job->wordlistPath() == wordlistPath &&
        slot->job->indexPath() == indexPath)
        job = std::move(slot->job);
    if (!job) {
        try {
            // Watched, the build is what the user waits for: it does not stand back.
            job = std::make_unique<IndexBuildJob>(wordlistPath, indexPath);
        } catch (const std::system_error& e) { // no thread to be had (an address space limit)
            IndexBuildResult result;
            result.reason = "cannot start a thread: " + e.code().message();
            result.error = indexPath + ": " + result.reason;
            return result;
        }
    }
    IndexBuildJob* const build = job.get();

    const double start = console::steadySeconds();
    int64_t panelBottom = 0; // the open panel's bottom row; 0 while it is not open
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
                build->cancel();
                cancelledAt = now;
            }
            // Q quits here too: the program's end unwinds through the job, which stops it.
            if (event == 'q' || event == 'Q') console::quit();
        }
        if (cancelledAt >= 0 && now - cancelledAt >= cancelWaitSeconds) {
            // Still winding down: it ends on its own, its file goes, and the program's end
            // waits for it; the next build waits for it before it starts.
            build->finishInBackground();
            IndexBuildResult result;
            result.cancelled = true;
            result.error = result.reason = "cancelled";
            return result;
        }
        const int64_t done = build->bytesDone();
        timeLeft.record(now - start, done);
        if (now - start < progressPanelDelay) continue;
        if (panelBottom > 0 && now < nextRedraw) continue;
        const int64_t total = build->bytesTotal();
        const BuildProgress progress{done,
                                     total,
                                     timeLeft.rate(),
                                     timeLeft.secondsLeft(total),
                                     build->cancelling(),
                                     build->removedOtherIndex(),
                                     build->layoutWarnings()};
        // Warnings that came after the panel opened (a slow disk) make it taller.
        const int64_t bottom = buildProgressPanelBottom(progress);
        if (panelBottom == 0 || bottom != panelBottom)
            openBuildProgressPanel(wordlistPath, progress, panelBottom);
        else
            showBuildProgress(progress);
        panelBottom = bottom;
        nextRedraw = now + progressRedrawSeconds;
    }
    return build->result();
}
