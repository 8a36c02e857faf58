// The build's progress on a terminal: one line on standard error, redrawn in place, with a bar,
// the bytes read, the recent rate and the time left at that rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "wordlist_access.h"

namespace index_tool {

class ProgressBar {
  public:
    // `label`, when given, opens the line ("sorting [####......]").
    explicit ProgressBar(std::string label = {}) : label_(std::move(label)) {}
    // A total of 0 or less is not known (standard input): the bytes and the rate alone.
    void show(int64_t done, int64_t total);
    // Ends the line, once anything was shown.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    TimeLeft timeLeft_;
    bool shown_ = false;
    std::string label_;
};

} // namespace index_tool
