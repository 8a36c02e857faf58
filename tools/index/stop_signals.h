// The signals that end a program from a terminal or a service manager (SIGINT, SIGTERM, SIGHUP),
// made requests to stop while a long command runs: the command then removes what it started and
// ends as the signal would have ended it.
#pragma once

#include <atomic>
#include <csignal>
#include <iterator>
#include <string>

namespace index_tool {

// Set by the handler, read by the command; lives as long as the process.
extern std::atomic<bool> stopRequested;

// While it lives, those signals only set stopRequested. A signal ignored from the start (nohup,
// a background job of a script) stays ignored. The handler does not restart system calls: a
// read of standard input waiting when the signal comes returns, so the command sees the request.
class StopOnSignals {
  public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

  private:
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(signals)];
};

// A command stopped by a signal: says "SHOWN: WHAT: stopped by SIGNAL; nothing is left behind",
// then ends by that signal, for the shell or service that sent it (2 when none was sent).
int endStopped(const std::string& shown, const std::string& what);

} // namespace index_tool
