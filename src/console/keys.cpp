// The two key queues, the held-key state and the mouse queue.
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/input.h"

namespace console {

namespace {

// Input comes in through the post functions and leaves through readers that first call
// core::pump(0), so events already waiting at the platform are counted. Key events and typed keys
// wait in separate queues of the shared core::Input. Each typed key is stamped with the number of
// events posted before it, which lets readKeyBeforeNextEvent keep the two queues in step.
constexpr size_t typedCapacity = 8191; // further typed keys are dropped
constexpr size_t eventCapacity = 8191; // further events push out the oldest

core::Input& input() {
    return core::state().input;
}

} // namespace

namespace core {

uint64_t keyPresses() {
    return input().presses;
}

} // namespace core

void postKeyEvent(int64_t code) {
    core::Input& in = input();
    if (code == 0) return;
    const int64_t magnitude = code < 0 ? -code : code;
    // Larger codes still queue as events, but keyDown answers false for them.
    if (magnitude < 65536) in.held[size_t(magnitude)] = code > 0;
    if (code > 0) ++in.presses;
    if (in.events.size() == eventCapacity) in.events.pop_front();
    in.events.push_back(code);
    ++in.eventsPosted;
}

void postTypedKey(std::string_view bytes) {
    core::Input& in = input();
    if (bytes.empty() || in.typed.size() >= typedCapacity) return;
    in.typed.push_back({std::string(bytes), in.eventsPosted});
}

void postMouseEvent() {
    if (input().mouseEvents < eventCapacity) ++input().mouseEvents;
}

int64_t keyHit() {
    core::pump(0);
    core::Input& in = input();
    if (in.events.empty()) return 0;
    int64_t code = in.events.front();
    in.events.pop_front();
    return code;
}

bool keyDown(int64_t code) {
    core::pump(0);
    if (code < 0) code = -code;
    return code < 65536 && input().held[size_t(code)];
}

std::string readKey() {
    core::pump(0);
    core::Input& in = input();
    if (in.typed.empty()) return {};
    std::string key = std::move(in.typed.front().bytes);
    in.typed.pop_front();
    return key;
}

std::string readKeyBeforeNextEvent() {
    core::pump(0);
    core::Input& in = input();
    // Events posted minus events still queued are those already gone. With 5 posted and 2 queued,
    // 3 are gone: a typed key stamped 3 comes out, one stamped 4 waits for the next event to
    // leave.
    const uint64_t eventsTaken = in.eventsPosted - in.events.size();
    if (in.typed.empty() || in.typed.front().eventsBefore > eventsTaken) return {};
    std::string key = std::move(in.typed.front().bytes);
    in.typed.pop_front();
    return key;
}

void clearKeys() {
    core::pump(0);
    input().typed.clear();
    input().events.clear();
}

bool nextMouseEvent() {
    core::pump(0);
    if (input().mouseEvents == 0) return false;
    --input().mouseEvents;
    return true;
}

} // namespace console
