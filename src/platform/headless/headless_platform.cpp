// The headless platform: scripted keys, a virtual clock, recorded frames and tones.
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <ctime>

#include "console/input.h"
#include "text/utf8.h"

namespace console {

namespace {
// Runs a program against a script of actions ordered by virtual time. Key presses, callbacks and
// repeated looks all enter the script through schedule(), and pumpEvents() runs what is due. The
// clock moves only in pumpEvents() and playTones(), so the program must keep calling them for the
// script to advance. Once the script is used up, pumpEvents() can end the flow by throwing
// ScriptEnded.
constexpr double spinQuantum = 1e-5; // virtual time a poll takes, so busy loops move on
constexpr double scriptGrace = 2.0;  // waiting this long past the script's end stops the flow
} // namespace

HeadlessPlatform::HeadlessPlatform(int desktopWidth) : desktopWidth_(desktopWidth) {}

void HeadlessPlatform::schedule(double at, std::function<void()> action) {
    // The running number keeps actions of the same time in the order they were scheduled, and
    // makes each key unique, so that emplace drops none.
    script_.emplace(std::make_pair(at, nextOrder_++), std::move(action));
    lastScripted_ = std::max(lastScripted_, at);
}

void HeadlessPlatform::pressAt(double at, int64_t code, std::string typed) {
    schedule(at, [code, typed] {
        postKeyEvent(code);
        if (!typed.empty()) postTypedKey(typed);
    });
}

void HeadlessPlatform::releaseAt(double at, int64_t code) {
    schedule(at, [code] { postKeyEvent(-code); });
}

void HeadlessPlatform::tapAt(double at, char c, double holdSeconds) {
    // Without the cast a byte above 127 could become a negative code, which means a release.
    pressAt(at, static_cast<unsigned char>(c), std::string(1, c));
    releaseAt(at + holdSeconds, static_cast<unsigned char>(c));
}

void HeadlessPlatform::tapExtendedAt(double at, int scanCode, double holdSeconds) {
    // Scan code 72 gives key event 18432 and a typed key of two bytes, 0 and 72.
    pressAt(at, int64_t(scanCode) * 256, std::string{'\0', char(scanCode)});
    releaseAt(at + holdSeconds, int64_t(scanCode) * 256);
}

// Each key is held for half the spacing, so it is up before the next goes down: "ab" at 1.0 with
// spacing 0.1 presses at 1.0 and 1.1, and returns 1.2.
double HeadlessPlatform::typeAt(double at, const std::string& text, double spacing) {
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8CharAt(text, i);
        if (c.valid && c.length > 1) {
            // A character beyond ASCII: its code point as key event, its UTF-8 as typed key.
            pressAt(at, int64_t(c.codePoint), text.substr(i, c.length));
            releaseAt(at + spacing / 2, int64_t(c.codePoint));
        } else {
            tapAt(at, text[i], spacing / 2);
        }
        i += c.length;
        at += spacing;
    }
    return at;
}

void HeadlessPlatform::callWhen(double from, std::function<bool()> ready,
                                std::function<void()> action, double realSeconds) {
    auto awaited = std::make_shared<Awaited>();
    awaited->ready = std::move(ready);
    awaited->action = std::move(action);
    // Real time counts from this call, not from the first look.
    awaited->deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(realSeconds));
    schedule(from, [this, awaited] { lookFor(awaited); });
}

// Each further look is a new script entry, so the script is not empty while something is awaited
// and ScriptEnded is held off. It must lie after the present clock, or deliverDue() would go on
// looking without returning.
void HeadlessPlatform::lookFor(const std::shared_ptr<Awaited>& awaited) {
    if (awaited->ready() || std::chrono::steady_clock::now() > awaited->deadline) {
        awaited->action();
        return;
    }
    // Not yet: the next look a few virtual milliseconds on.
    schedule(clock_ + 0.005, [this, awaited] { lookFor(awaited); });
}

void HeadlessPlatform::callAt(double at, std::function<void()> action) {
    schedule(at, std::move(action));
}

void HeadlessPlatform::openWindow(int width, int height) {
    windowWidth = width;
    windowHeight = height;
}

void HeadlessPlatform::present(const Frame& frame) {
    ++presentCount;
    // With recording off only the count is kept, and onPresent is not called either.
    if (!recordFrames) return;
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    lastFrame.pixels.assign(frame.pixels, frame.pixels + size_t(frame.width) * frame.height);
    lastFrame.palette.assign(frame.palette, frame.palette + 256);
    lastFrame.at = clock_;
    if (onPresent) onPresent(lastFrame);
}

void HeadlessPlatform::deliverDue() {
    while (!script_.empty() && script_.begin()->first.first <= clock_) {
        // Taken out before it runs, since an action may schedule others or throw. The loop then
        // looks at the first entry afresh, so one added for a time already reached runs in the
        // same pass.
        auto action = std::move(script_.begin()->second);
        script_.erase(script_.begin());
        action();
    }
}

void HeadlessPlatform::copyText(const std::string& text) {
    clipboard = primarySelection = text;
    ++copies;
}

void HeadlessPlatform::answerPaste() {
    if (!pasteAsked_) return;
    pasteAsked_ = false;
    postPastedText(clipboard.empty() ? primarySelection : clipboard);
}

void HeadlessPlatform::pumpEvents(double maxWaitSeconds) {
    answerPaste();
    deliverDue();
    // Tested after the due actions, which may have extended the script. With the last action at
    // 3.0, the first pump that finds the clock past 5.0 throws.
    if (script_.empty() && stopWhenScriptEnds && clock_ > lastScripted_ + scriptGrace)
        throw ScriptEnded();
    // A wait is cut short at the next action: at clock 1.0, a wait of 0.5 with an action due at
    // 1.2 advances by 0.2.
    double step = std::max(maxWaitSeconds, spinQuantum);
    if (!script_.empty())
        step = std::min(step, std::max(script_.begin()->first.first - clock_, 0.0));
    // The least step applies again here, as the gap to the next action can be next to nothing.
    clock_ += std::max(step, spinQuantum);
    deliverDue();
}

LocalDateTime HeadlessPlatform::localDateTime() {
    std::tm t{};
    t.tm_year = start.year - 1900;
    t.tm_mon = start.month - 1;
    t.tm_mday = start.day;
    t.tm_hour = start.hour;
    t.tm_min = start.minute;
    // May exceed 59 until timegm carries it over: 75 seconds after 12:00:00 becomes 12:01:15.
    t.tm_sec = start.second + int(clock_);
    timegm(&t); // normalises the fields
    return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void HeadlessPlatform::playTones(const std::vector<Tone>& played, const std::vector<int16_t>&,
                                 int) {
    // Playing takes virtual time, so each tone starts where the one before ended. Actions falling
    // due meanwhile wait for the next pump.
    for (const Tone& tone : played) {
        tones.push_back(RecordedTone{tone, clock_});
        clock_ += tone.seconds;
    }
}

} // namespace console
