// The build's progress on a terminal: one line on standard error, redrawn in place, with a bar,
// the bytes read, the recent rate and the time left at that rate.
#pragma once

#include <chrono>
#include <cstdint>

#include "wordlist_access.h"

namespace index_tool {

class ProgressBar {
  public:
    void show(int64_t done, int64_t total);
    // Ends the line, once anything was shown.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    TimeLeft timeLeft_;
    bool shown_ = false;
};

} // namespace index_tool
