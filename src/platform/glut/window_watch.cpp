// The watching connection is used on the program's thread only.
#include "platform/glut/window_watch.h"

namespace console::glut {

bool WindowWatch::start(const std::string& displayName, Window window) {
    stop();
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) return false;
    // A lost connection only ends the watching: the program's own connection meets the same loss
    // and ends the program its way.
    XSetIOErrorExitHandler(
        display_, [](Display*, void* watch) { static_cast<WindowWatch*>(watch)->lost_ = true; },
        this);
    window_ = window;
    XSelectInput(display_, window_, StructureNotifyMask);
    XFlush(display_);
    return true;
}

void WindowWatch::stop() {
    if (display_ && !lost_) XCloseDisplay(display_);
    display_ = nullptr;
}

bool WindowWatch::windowGone() {
    if (gone_ || !display_) return gone_ && !lost_;
    while (!lost_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) gone_ = true;
    }
    // A server that shuts down destroys every window before it closes the connections: a round
    // trip tells that from a window destroyed by another program (connectionLost() then).
    if (gone_ && !lost_) XSync(display_, False);
    return gone_ && !lost_;
}

int WindowWatch::fd() const {
    return display_ && !lost_ ? ConnectionNumber(display_) : -1;
}

} // namespace console::glut
