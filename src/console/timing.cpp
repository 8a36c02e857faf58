// Pacing and clocks: rate limits, pauses, the wait for a key press and the wall clock.
#include <algorithm>
#include <cstdlib>

#include "console/console.h"
#include "console/console_state.h"

namespace console {

namespace {

// Pauses this close together belong to one paced loop; lateness carried over stays below a
// pass's worth.
constexpr double pacedGap = 0.05, maxPauseDebt = 0.05;

// Lets the platform run until the steady clock reaches the deadline.
void waitUntil(double deadline) {
    Platform& p = *core::state().platform;
    for (double now = p.steadySeconds(); now < deadline; now = p.steadySeconds())
        core::pump(deadline - now);
}

} // namespace

namespace core {

void pump(double maxWaitSeconds) {
    Console& s = state();
    if (!s.displayCalled) {
        // The present's own time comes off the wait, so it never lengthens a pause.
        const double before = s.platform->steadySeconds();
        presentIfChanged();
        maxWaitSeconds = std::max(0.0, maxWaitSeconds - (s.platform->steadySeconds() - before));
    }
    s.platform->pumpEvents(maxWaitSeconds);
}

} // namespace core

void limitRate(int64_t passesPerSecond) {
    Platform& p = *core::state().platform;
    if (passesPerSecond <= 0) {
        core::pump(0);
        return;
    }
    const double gap = 1.0 / double(passesPerSecond);
    const double now = p.steadySeconds();
    double& lastPass = core::state().lastPass;
    if (lastPass >= 0 && now < lastPass + gap) {
        waitUntil(lastPass + gap);
        lastPass += gap;
    } else {
        core::pump(0);
        lastPass = now;
    }
}

void pause(double seconds) {
    Platform& p = *core::state().platform;
    if (!(seconds > 0)) {
        core::pump(0);
        return;
    }
    // A pause the system woke late shortens the next one, when it follows at once: a loop of
    // short pauses (the intro) then keeps its pace however busy the machine is.
    core::Console& s = core::state();
    const double start = p.steadySeconds();
    if (start - s.lastPauseEnd > pacedGap) s.pauseDebt = 0;
    const double madeUp = std::min(s.pauseDebt, seconds);
    const double target = start + seconds - madeUp;
    waitUntil(target);
    s.lastPauseEnd = p.steadySeconds();
    s.pauseDebt = std::min(s.pauseDebt - madeUp + (s.lastPauseEnd - target), maxPauseDebt);
}

void waitForKeyPress() {
    waitForKeyPress({});
}

void waitForKeyPress(const std::function<void()>& meanwhile) {
    const uint64_t before = core::keyPresses();
    while (core::keyPresses() == before) {
        core::pump(0.25);
        if (meanwhile && core::keyPresses() == before) meanwhile();
    }
}

double secondsSinceMidnight() {
    LocalDateTime t = localDateTime();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

LocalDateTime localDateTime() {
    return core::state().platform->localDateTime();
}

double steadySeconds() {
    return core::state().platform->steadySeconds();
}

void quit() {
    core::state().platform->quit();
    std::abort(); // a platform that comes back from quit has nothing left to run
}

} // namespace console
