// intro_watch TITLE_PREFIX [QUIET_SECONDS=1.5]: waits for a top-level X window whose title starts
// with TITLE_PREFIX, then watches strips of pixel rows across it every 2 ms and prints the time in
// seconds from the first change of their content to the last one before they stay still for
// QUIET_SECONDS, and the number of changes seen: how long an animation lasts on screen. Start it
// before the program whose window it watches.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// X errors (a window not mapped yet, or gone) leave a grab empty instead of ending the program.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// The strips' pixels: rows spread over the window's height, each the window's full width;
// empty while the window cannot be read.
std::vector<unsigned long> grab(Display* display, Window window) {
    std::vector<unsigned long> pixels;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return pixels;
    const int width = attributes.width, height = attributes.height;
    for (int k = 1; k <= 8; ++k) {
        XImage* image =
            XGetImage(display, window, 0, height * k / 9, unsigned(width), 2, AllPlanes, ZPixmap);
        if (!image) continue;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
    }
    return pixels;
}

// The first child of the root window whose title starts with the prefix; 0 when none yet.
Window findWindow(Display* display, const char* prefix) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: intro_watch TITLE_PREFIX [QUIET_SECONDS]\n");
        return 2;
    }
    const double quiet = argc > 2 ? std::atof(argv[2]) : 1.5;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "intro_watch: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreError);
    Window window = 0;
    for (int tries = 0; !(window = findWindow(display, argv[1])); ++tries) {
        if (tries > 30000) {
            std::fprintf(stderr, "intro_watch: no window titled %s...\n", argv[1]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<unsigned long> last = grab(display, window);
    Clock::time_point first{}, latest{};
    bool changed = false;
    int changes = 0;
    const Clock::time_point start = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<unsigned long> now = grab(display, window);
        if (now.empty()) continue;
        const Clock::time_point at = Clock::now();
        if (now != last) {
            if (!changed) first = at;
            changed = true;
            latest = at;
            ++changes;
            last.swap(now);
        }
        const Clock::time_point since = changed ? latest : start;
        if (std::chrono::duration<double>(at - since).count() > (changed ? quiet : 30.0)) break;
    }
    if (!changed) {
        std::fprintf(stderr, "intro_watch: the window did not change\n");
        return 1;
    }
    std::printf("%.4f %d\n", std::chrono::duration<double>(latest - first).count(), changes);
    XCloseDisplay(display);
    return 0;
}
