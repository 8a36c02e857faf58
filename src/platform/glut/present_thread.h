// Presents frames on a thread of its own, through an OpenGL context of its own on a connection to
// the X server of its own, so that however long a frame takes to reach the screen (a software
// renderer, a wait for the display's refresh) the program's loop never waits for it. A frame
// handed over while the previous one is still on its way replaces any frame waiting behind it:
// frames the screen cannot show in time are skipped, and the latest one is always shown.
//
// Threads: the program's thread calls every member; the presenting thread only takes frames
// under the mutex and draws. It ends on stop() or when its X connection is lost, and never ends
// the process.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/platform.h"

namespace console::glut {

// How the page goes into the window: the window's size, and whether it is stretched (smoothed).
// At most this many frames a second reach the screen.
inline constexpr int maxFramesPerSecond = 60;

struct WindowLayout {
    int width = 0, height = 0;
    bool stretch = false, smooth = false;
};

class PresentThread {
  public:
    PresentThread() = default;
    ~PresentThread() { stop(); }
    PresentThread(const PresentThread&) = delete;
    PresentThread& operator=(const PresentThread&) = delete;

    // Starts presenting into the window of the display named displayName. False when the
    // thread could not set up a context for it: then nothing runs and the caller presents.
    bool start(const std::string& displayName, Window window);
    bool running() const { return thread_.joinable(); }
    // Waits for the frame under way, then ends the thread and lets its context go.
    void stop();

    // Copies the frame; it is shown as soon as the thread is free.
    void submit(const Frame& frame, const WindowLayout& layout);
    // Draws the latest frame again, in a window of a new size or after it was uncovered.
    void redraw(const WindowLayout& layout);

  private:
    void run(Display* display, Window window);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Handed over by the program's thread, taken by the presenting thread.
    std::vector<uint8_t> pixels_;
    std::array<uint32_t, 256> palette_{};
    int width_ = 0, height_ = 0;
    WindowLayout layout_;
    bool frameWaiting_ = false, redrawWaiting_ = false, stopping_ = false;
    std::atomic<bool> connectionLost_{false}; // set by the connection's exit handler
};

} // namespace console::glut
