// The recent rate of a pass and the time left at that rate.
#include "wordlist/indexing/time_left.h"

#include <algorithm>

void TimeLeft::record(double seconds, int64_t done) {
    if (!samples_.empty() && seconds <= samples_.back().seconds) {
        samples_.back().done = std::max(samples_.back().done, done);
        return;
    }
    samples_.push_back({seconds, done});
    // Keep one sample at or before the window's start, so the window is always spanned whole.
    while (samples_.size() > 2 && samples_[1].seconds <= seconds - windowSeconds)
        samples_.pop_front();
}

double TimeLeft::rate() const {
    if (samples_.size() < 2) return 0;
    const Sample& last = samples_.back();
    const Sample& first = samples_.front();
    const double span = last.seconds - first.seconds;
    if (span < firstFigureSeconds) return 0;
    return double(last.done - first.done) / span;
}

double TimeLeft::secondsLeft(int64_t total) const {
    const double r = rate();
    if (r <= 0) return -1;
    return double(std::max<int64_t>(total - samples_.back().done, 0)) / r;
}
