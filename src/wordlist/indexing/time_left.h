// The time a long pass still takes, from how fast it went lately: the rate over the last
// seconds, not since the start, so a pass that begins fast (writes taken in by the page cache)
// or speeds up near its end is not misjudged by what it did minutes ago.
#pragma once

#include <cstdint>
#include <deque>

class TimeLeft {
  public:
    // How far back the rate looks, and how much of that it needs before it says anything.
    static constexpr double windowSeconds = 10;
    static constexpr double firstFigureSeconds = 0.5;

    // Notes that `done` units were done `seconds` after the start. Samples come in time order.
    void record(double seconds, int64_t done);
    // Units a second over the recent window; 0 while not known yet.
    double rate() const;
    // Seconds until `total` is done at the recent rate; negative while not known yet.
    double secondsLeft(int64_t total) const;

  private:
    struct Sample {
        double seconds;
        int64_t done;
    };
    std::deque<Sample> samples_; // the window, and the newest sample before it
};
