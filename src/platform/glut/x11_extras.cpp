// The window's identity and icon properties, and full screen without a window manager.
#include "platform/glut/x11_extras.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace console::glut {

// Sets properties on a window through plain Xlib and, where no window manager can do it, resizes
// the window to cover the screen. Each function works on the connection it is given and does
// nothing on a null display; those that change something flush at the end, so the requests leave
// at once. Only ManualFullscreen keeps state between calls: enter() saves the place that leave()
// restores.
void setWindowIdentity(Display* display, Window window) {
    if (!display || !window) return;
    char name[] = "tarvolique", className[] = "Tarvolique";
    XClassHint classHint{name, className};
    XSetClassHint(display, window, &classHint);
    XSetIconName(display, window, className);
    // Zeroed, and one byte longer than gethostname is told, so a name that fills the limit still
    // ends in a null.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* hosts[] = {host};
        XTextProperty machine;
        // The property's value is allocated by Xlib, hence the XFree once it has been set.
        if (XStringListToTextProperty(hosts, 1, &machine)) {
            XSetWMClientMachine(display, window, &machine);
            XFree(machine.value);
        }
    }
    const unsigned long pid = unsigned(getpid()); // Xlib takes 32-bit items in longs
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XFlush(display);
}

void setPageSizeHints(Display* display, Window window, int width, int height) {
    if (!display || !window) return;
    XSizeHints hints{};
    long supplied = 0;
    // A window that has no hints yet leaves the zeroed structure, and PSize is then the only flag
    // set.
    XGetWMNormalHints(display, window, &hints, &supplied);
    // The page's own size is asked for; no other is forbidden: a larger or smaller window shows
    // the page scaled. Whatever else the hints said (a position) stays.
    hints.flags &= ~(PMinSize | PMaxSize | PResizeInc | PAspect | PBaseSize);
    hints.flags |= PSize;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    XFlush(display);
}

void setWindowIcon(Display* display, Window window, const std::vector<IconImage>& images) {
    if (!display || !window) return;
    // For each size its width, height and ARGB pixels, as 32-bit items that Xlib takes in longs.
    std::vector<unsigned long> data;
    for (const IconImage& image : images) {
        // A reader finds the next image by width times height, so one with a wrong pixel count
        // would shift all that follow. A size of 16 needs 256 pixels and adds 258 items.
        if (image.size <= 0 || image.argb.size() != size_t(image.size) * image.size) continue;
        data.push_back(unsigned(image.size));
        data.push_back(unsigned(image.size));
        data.insert(data.end(), image.argb.begin(), image.argb.end());
    }
    // With no usable image the property stays as it was.
    if (data.empty()) return;
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(display);
}

bool windowManagerDoesFullscreen(Display* display) {
    if (!display) return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Success alone does not mean that the property exists: a missing one gives type None, hence
    // the checks before the items are read as atoms.
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}

// The position is taken in root coordinates before the move overwrites it; the size is the
// caller's to give. A second enter() without leave() would save the full-screen position instead.
void ManualFullscreen::enter(Display* display, Window window, int width, int height) {
    if (!display || !window) return;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &savedX_, &savedY_,
                          &child);
    savedWidth_ = width;
    savedHeight_ = height;
    XMoveResizeWindow(display, window, 0, 0,
                      unsigned(DisplayWidth(display, DefaultScreen(display))),
                      unsigned(DisplayHeight(display, DefaultScreen(display))));
    XRaiseWindow(display, window);
    XFlush(display);
}

// Needs an earlier enter(): the saved size starts at 0 by 0, which X refuses.
void ManualFullscreen::leave(Display* display, Window window) {
    if (!display || !window) return;
    XMoveResizeWindow(display, window, savedX_, savedY_, unsigned(savedWidth_),
                      unsigned(savedHeight_));
    XFlush(display);
}

} // namespace console::glut
