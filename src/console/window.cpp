// The window: its title, icon, position and full-screen switch, opened on first use.
#include "console/console.h"
#include "console/console_state.h"
#include "console/icon.h"

namespace console {

namespace core {

// Opens the window late: the calls here that act on it run ensureWindow first, then hand over to
// the platform. The first such call takes the opening size from the shown page, or 640 by 400
// without one. Reading the desktop's width or the kept title opens nothing.
void ensureWindow() {
    Console& s = state();
    if (s.windowOpen) return;
    // Set before the platform call, so a nested call returns at once.
    s.windowOpen = true;
    Page* shown = page(s.shownPage);
    s.platform->openWindow(shown ? int(shown->width) : 640, shown ? int(shown->height) : 400);
}

} // namespace core

using namespace core;

int32_t desktopWidth() {
    return state().platform->desktopWidth();
}

bool windowExists() {
    ensureWindow();
    pump(0);
    return state().platform->windowExists();
}

void setTitle(std::string_view text) {
    ensureWindow();
    state().title = std::string(text);
    state().platform->setTitle(state().title);
}

std::string title() {
    return state().title;
}

void setIcon() {
    ensureWindow();
    state().platform->setIcon(programIcon());
}

void moveWindow(int64_t x, int64_t y) {
    ensureWindow();
    state().platform->moveWindow(int(x), int(y));
}

void allowFullscreen(bool stretched, bool smooth) {
    ensureWindow();
    state().platform->allowFullscreen(stretched, smooth);
}

} // namespace console
