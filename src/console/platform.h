// The one narrow interface between the console core and the outside world. The real backend
// (src/platform/glut) speaks FreeGLUT, GLEW, OpenGL and OpenAL Soft; the headless backend
// (src/platform/headless) scripts keys, runs a virtual clock and records frames and tones.
// The core never includes a window, GL or audio header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

namespace console {

// One page as the window should show it: w*h palette indices and 256 colours 0xFFRRGGBB.
struct Frame {
    const uint8_t* pixels;
    const uint32_t* palette;
    int width;
    int height;
};

// One tone of a parsed tone string; a rest has frequency 0.
struct Tone {
    double frequency;    // Hz
    double seconds;      // whole length of the note, rest included
    double soundSeconds; // the part that sounds (articulation)
    int volume;          // 0..100
};

// An RGBA image of the icon, one of several sizes.
struct IconImage {
    int size;
    std::vector<uint32_t> argb; // size*size pixels, 0xAARRGGBB
};

class Platform {
  public:
    virtual ~Platform() = default;

    virtual int desktopWidth() = 0;
    // Creates the window on first call, then resizes its client area.
    virtual void openWindow(int width, int height) = 0;
    virtual bool windowExists() = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setIcon(const std::vector<IconImage>& images) = 0;
    virtual void moveWindow(int x, int y) = 0;
    virtual void allowFullscreen(bool stretched, bool smooth) = 0;
    // Shows a frame. The core calls it only when pixels or palette changed since the last one.
    virtual void present(const Frame& frame) = 0;

    // Handles window events and feeds keys to the core (console/input.h). Waits at most
    // maxWaitSeconds for something to happen; 0 only polls.
    virtual void pumpEvents(double maxWaitSeconds) = 0;
    virtual double steadySeconds() = 0;
    virtual LocalDateTime localDateTime() = 0;

    // Plays the tones (pcm is their rendering, mono 16-bit) and returns when they have ended.
    virtual void playTones(const std::vector<Tone>& tones, const std::vector<int16_t>& pcm,
                           int sampleRate) = 0;

    // The font file the installed program draws with when its folder has none of its own: the
    // distribution's Unifont, which the package depends on; "" when it is not there.
    virtual std::string installedFont() = 0;
    // A fixed-width font file the system offers; "" when it has none.
    virtual std::string systemMonospaceFont() = 0;

    // The desktop's clipboard. copyText offers UTF-8 text to other programs as the clipboard's
    // and the primary selection's content, until the program ends or another program takes them.
    // requestPaste asks for the clipboard's text (the primary selection's when the clipboard
    // holds none); a later pumpEvents hands it over with postPastedText (input.h), "" when there
    // is none. A new request forgets the one before: no answer to that one comes any more.
    virtual void copyText(const std::string& text) = 0;
    virtual void requestPaste() = 0;

    [[noreturn]] virtual void quit() = 0;
};

} // namespace console
