// Looks through the waiting key events for a press of Esc.
#include "browse/view/escape_tap.h"

#include "console/console.h"

namespace {
constexpr int64_t escapeKey = 27;
} // namespace

bool escapePressedSinceLastLook() {
    bool pressed = false;
    for (int64_t event = console::keyHit(); event != 0; event = console::keyHit())
        pressed = pressed || event == escapeKey;
    return pressed;
}

void forgetKeyEvents() {
    while (console::keyHit() != 0) {
    }
}
