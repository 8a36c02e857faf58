// Drawing the build's progress line on a terminal.
#include "progress_bar.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace index_tool {

void ProgressBar::show(int64_t done, int64_t total) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // Guards the division when the total is unknown; the bar made from it is then not printed.
    const double fraction = total > 0 ? double(done) / double(total) : 1.0;
    timeLeft_.record(elapsed, done);
    const double rate = timeLeft_.rate();
    const double left = timeLeft_.secondsLeft(total);
    constexpr int width = 30;
    // Rounded down: 50 of 200 bytes gives 7.5, so 7 '#' and 23 dots, and the bar is full only once
    // done reaches total.
    const int filled = int(fraction * width);
    const std::string bar =
        std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.');
    const std::string speed = rate > 0 ? byteCount(rate) + "/s" : "--";
    const std::string label = label_.empty() ? "" : label_ + " ";
    if (total <= 0) {
        std::fprintf(stderr, "\r%s%s read  %s   ", label.c_str(), byteCount(double(done)).c_str(),
                     speed.c_str());
        std::fflush(stderr);
        shown_ = true;
        return;
    }
    // The \r goes back to the line's start to overwrite it, and the trailing spaces cover the end
    // of a slightly longer line drawn before.
    std::fprintf(stderr, "\r%s[%s] %3d%%  %s / %s  %s  %s left   ", label.c_str(), bar.c_str(),
                 int(fraction * 100), byteCount(double(done)).c_str(),
                 byteCount(double(total)).c_str(), speed.c_str(), clockTime(left).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::finish() {
    // Without a line drawn there is none to end, and a newline would leave a blank one.
    if (shown_) std::fputc('\n', stderr);
}

} // namespace index_tool
