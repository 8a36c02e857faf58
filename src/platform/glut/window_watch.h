// Notices the window being destroyed by another program (`xdotool windowclose`, a window manager's
// kill): GLUT reads the destroy event of its own connection and drops it, leaving the program
// running without a window. A connection of its own watches the window's structure instead, so
// the event is never taken by anyone else.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace console::glut {

class WindowWatch {
  public:
    WindowWatch() = default;
    ~WindowWatch() { stop(); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Watches `window` on the display; false when no connection can be had (nothing is watched).
    bool start(const std::string& displayName, Window window);
    void stop();
    // True once the window is destroyed. A lost connection only ends the watching: the
    // program's own connection meets the loss too and ends the program its way.
    bool windowGone();
    // The watching connection met the loss of the X server: the program's own has lost it too.
    bool connectionLost() const { return lost_; }
    // The connection's descriptor, to wait on beside the program's own; -1 when none.
    int fd() const;

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    bool gone_ = false;
    bool lost_ = false; // set by the connection's exit handler
};

} // namespace console::glut
