// The headless backend: no window, no sound card, no real time. Keys come from a script laid
// out on a virtual clock; waits advance that clock at once; presented frames and played tones
// are recorded. Whole flows of the real program run on it in milliseconds.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/platform.h"

namespace console {

// Thrown when the program would wait for input and the script has nothing more to give.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("headless script ended") {}
};
// Thrown by quit(): the program asked to end.
struct QuitRequested : std::runtime_error {
    QuitRequested() : std::runtime_error("program quit") {}
};

struct RecordedFrame {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    int width = 0, height = 0;
    double at = 0; // virtual time of the present
    // Colour of a pixel through the palette, 0xFFRRGGBB.
    uint32_t colourAt(int x, int y) const { return palette[pixels[size_t(y) * width + x]]; }
    uint8_t indexAt(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct RecordedTone {
    Tone tone;
    double at; // virtual time the tone started
};

class HeadlessPlatform : public Platform {
  public:
    explicit HeadlessPlatform(int desktopWidth = 1920);

    // ---- Script, on the virtual clock (seconds since the platform was made) ----
    // A key press: its key event (+code) and, when typed is not empty, its typed key.
    void pressAt(double at, int64_t code, std::string typed = {});
    void releaseAt(double at, int64_t code);
    // Press and release of a character key: typed byte = the character itself.
    void tapAt(double at, char c, double holdSeconds = 0.05);
    // Press and release of an extended key (scan code): key event scan*256, typed "\0"+scan.
    void tapExtendedAt(double at, int scanCode, double holdSeconds = 0.05);
    // Types every character of text, one each `spacing` seconds; returns the time after it. A
    // UTF-8 character beyond ASCII is one key: its code point as key event, its bytes as typed
    // key, as the real keyboard gives it.
    double typeAt(double at, const std::string& text, double spacing = 0.1);
    // Runs a callback at a virtual time (inspect state mid-flow, or just keep the clock going).
    void callAt(double at, std::function<void()> action);
    // Runs `action` at the first look, from virtual time `from` on, at which `ready` holds: the
    // script waits for an event of another thread (a file made, a cue played), never for a time.
    // It looks every few virtual milliseconds; after `realSeconds` of real time without the event
    // it runs the action all the same, and ready() false then is the test's to report.
    void callWhen(double from, std::function<bool()> ready, std::function<void()> action,
                  double realSeconds = 60);
    // Whether ScriptEnded is thrown when the program waits and the script is over (default on).
    bool stopWhenScriptEnds = true;

    // ---- Records ----
    std::vector<RecordedTone> tones;
    RecordedFrame lastFrame;
    bool recordFrames = true; // keep a copy of the last frame (long soaks turn it off)
    long presentCount = 0;
    std::function<void(const RecordedFrame&)> onPresent; // called after each present
    std::string windowTitle;
    int windowWidth = 0, windowHeight = 0;
    int windowX = -1, windowY = -1;
    bool fullscreenAllowed = false;
    bool iconSet = false;
    double now() const { return clock_; }
    // What installedFont() and systemMonospaceFont() report ("" for none).
    std::string installedFontFile;
    std::string systemFont;
    // The fake desktop clipboard: copyText sets both selections; a paste request is answered at
    // the next pump with the clipboard's text, or the primary selection's when the clipboard is
    // empty, unless pasteAnswered is false (a program that owns the clipboard and never answers).
    std::string clipboard, primarySelection;
    int copies = 0; // copyText calls
    bool pasteAnswered = true;
    // Virtual date of clock 0; localDateTime() is this plus the virtual clock.
    LocalDateTime start{2026, 12, 15, 12, 0, 0};

    // ---- Platform ----
    int desktopWidth() override { return desktopWidth_; }
    void openWindow(int width, int height) override;
    bool windowExists() override { return windowWidth > 0; }
    void setTitle(const std::string& title) override { windowTitle = title; }
    void setIcon(const std::vector<IconImage>& images) override { iconSet = !images.empty(); }
    void moveWindow(int x, int y) override { windowX = x, windowY = y; }
    void allowFullscreen(bool, bool) override { fullscreenAllowed = true; }
    void present(const Frame& frame) override;
    void pumpEvents(double maxWaitSeconds) override;
    double steadySeconds() override { return clock_; }
    LocalDateTime localDateTime() override;
    void playTones(const std::vector<Tone>& tones, const std::vector<int16_t>& pcm,
                   int sampleRate) override;
    std::string installedFont() override { return installedFontFile; }
    std::string systemMonospaceFont() override { return systemFont; }
    void copyText(const std::string& text) override;
    void requestPaste() override { pasteAsked_ = pasteAnswered; }
    [[noreturn]] void quit() override { throw QuitRequested(); }

  private:
    struct Awaited {
        std::function<bool()> ready;
        std::function<void()> action;
        std::chrono::steady_clock::time_point deadline;
    };
    void lookFor(const std::shared_ptr<Awaited>& awaited);
    void schedule(double at, std::function<void()> action);
    void deliverDue();
    void answerPaste();
    int desktopWidth_;
    bool pasteAsked_ = false;
    double clock_ = 0;
    long nextOrder_ = 0;
    double lastScripted_ = 0;
    std::map<std::pair<double, long>, std::function<void()>> script_; // by time, then order
};

} // namespace console
