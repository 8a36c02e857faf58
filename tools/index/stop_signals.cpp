// The stopping signals' handler and the end of a command they stopped.
#include "stop_signals.h"

#include "command.h"
#include "output.h"

namespace index_tool {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void requestStop(int signal) {
    // A later signal overwrites an earlier one, so endStopped names and raises the latest.
    stopSignal = signal;
    stopRequested.store(true, std::memory_order_relaxed);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace

StopOnSignals::StopOnSignals() {
    struct sigaction action {};
    // The empty braces leave sa_flags at 0, so SA_RESTART is off and an interrupted read fails
    // with EINTR.
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(signals); ++i) {
        ::sigaction(signals[i], nullptr, &previous_[i]);
        // The old action is saved even for an ignored signal, so the destructor can restore every
        // entry alike.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(signals[i], &action, nullptr);
    }
}

StopOnSignals::~StopOnSignals() {
    for (size_t i = 0; i < std::size(signals); ++i)
        ::sigaction(signals[i], &previous_[i], nullptr);
}

int endStopped(const std::string& shown, const std::string& what) {
    // Read once, so that the message and the raise agree even if another signal arrives between
    // them.
    const int signal = stopSignal;
    fail(shown + ": " + what + ": stopped by " + signalName(signal) + "; nothing is left behind");
    if (signal != 0) {
        // The default action must come first: with requestStop still installed, raise would only
        // set the flag again and return.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return exitTrouble;
}

} // namespace index_tool
