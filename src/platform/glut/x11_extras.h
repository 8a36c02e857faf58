// What the window needs from X11 beyond GLUT: the properties that tie it to its program and
// menu entry, the icon property, and a full screen that works with or without a window manager.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "console/platform.h"

namespace console::glut {

// The window's class (WM_CLASS "tarvolique", "Tarvolique": the desktop entry's StartupWMClass,
// so a taskbar groups it under the entry and its icon), its icon name and its process
// (_NET_WM_PID, with WM_CLIENT_MACHINE that it needs).
void setWindowIdentity(Display* display, Window window);

// The window's size hints (WM_NORMAL_HINTS): the page's own size, no limits; the page is shown
// scaled in a window of another size.
void setPageSizeHints(Display* display, Window window, int width, int height);

// Sets _NET_WM_ICON to every image of the icon.
void setWindowIcon(Display* display, Window window, const std::vector<IconImage>& images);

// Whether a window manager runs that takes the full-screen request (EWMH).
bool windowManagerDoesFullscreen(Display* display);

// Without a window manager to ask: the window itself covers the screen, and afterwards comes
// back to where it was.
class ManualFullscreen {
  public:
    void enter(Display* display, Window window, int width, int height);
    void leave(Display* display, Window window);

  private:
    int savedX_ = 0, savedY_ = 0, savedWidth_ = 0, savedHeight_ = 0;
};

} // namespace console::glut
