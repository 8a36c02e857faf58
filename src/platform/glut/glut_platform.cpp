// The real backend: one FreeGLUT window whose OpenGL context shows the page through its
// palette (gl_presenter), keys from GLUT's callbacks (glut_keymap), tones through OpenAL Soft
// (openal_audio) and the icon and full screen through X11 (x11_extras).
#include "platform/glut/glut_platform.h"

// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
// clang-format on
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

#include "console/input.h"
#include "platform/glut/gl_presenter.h"
#include "platform/glut/glut_keymap.h"
#include "platform/glut/openal_audio.h"
#include "platform/glut/present_thread.h"
#include "platform/glut/system_files.h"
#include "platform/glut/window_watch.h"
#include "platform/glut/x11_clipboard.h"
#include "platform/glut/x11_extras.h"

namespace console {

namespace {

using namespace glut;

static_assert(GLUT_KEY_F1 == glutkeys::F1 && GLUT_KEY_F10 == glutkeys::F10 &&
              GLUT_KEY_F11 == glutkeys::F11 && GLUT_KEY_F12 == glutkeys::F12);
static_assert(GLUT_KEY_LEFT == glutkeys::Left && GLUT_KEY_UP == glutkeys::Up &&
              GLUT_KEY_RIGHT == glutkeys::Right && GLUT_KEY_DOWN == glutkeys::Down);
static_assert(GLUT_KEY_PAGE_UP == glutkeys::PageUp && GLUT_KEY_PAGE_DOWN == glutkeys::PageDown &&
              GLUT_KEY_HOME == glutkeys::Home && GLUT_KEY_END == glutkeys::End &&
              GLUT_KEY_INSERT == glutkeys::Insert && GLUT_KEY_DELETE == glutkeys::Delete);
static_assert(GLUT_KEY_NUM_LOCK == glutkeys::NumLock && GLUT_KEY_BEGIN == glutkeys::Begin &&
              GLUT_KEY_SHIFT_L == glutkeys::ShiftL && GLUT_KEY_ALT_R == glutkeys::AltR &&
              GLUT_KEY_SUPER_R == glutkeys::SuperR);

// The signals that ask the program to stop: the terminal's Ctrl+C, a hang-up, kill's default.
constexpr int stopSignals[] = {SIGINT, SIGHUP, SIGTERM};

// Blocks the stop signals in this thread and every thread started from it, and returns a
// descriptor that becomes readable when one arrives: the program's loop takes them as events,
// in its own time, like keys. -1 when the system offers none (they then end the program as
// usual).
int stopSignalDescriptor() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : stopSignals)
        sigaddset(&set, signal);
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd >= 0) pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return fd;
}

// Xlib's own handler prints a message and leaves it to the display's exit handler, whose default
// ends the process from whichever thread met the loss; each connection of the program has an
// exit handler of its own that only notes the loss. This one stays quiet: the program says it.
int quietIOError(Display*) {
    return 0;
}

// Xlib's default handler of a protocol error prints it and exits, from whichever thread made the
// request: a window destroyed by another program makes the presenting thread's next request fail
// so. Such errors are passed over; the window's destruction itself ends the program in order
// (WindowWatch), and a lost connection still reaches the exit handlers.
int quietXError(Display*, XErrorEvent*) {
    return 0;
}

class GlutPlatform final : public Platform {
  public:
    GlutPlatform(int* argc, char** argv) : stopSignals_(stopSignalDescriptor()) {
        XInitThreads(); // frames are presented from a thread of their own
        XSetIOErrorHandler(quietIOError);
        XSetErrorHandler(quietXError);
        glutInit(argc, argv);
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
        // The close button ends the program through the same way out as every other end
        // (pumpEvents), never by an exit from inside GLUT.
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    }
    ~GlutPlatform() override {
        presentThread_.stop();
        windowWatch_.stop();
        clipboard_.stop();
        audio_.close();
        if (keyDisplay_ && !connectionLost_) XCloseDisplay(keyDisplay_);
        // GLUT outlives this object and closes what is left of its windows at exit: the window
        // goes now, while its callbacks can still find this.
        // One destroyed by another program is still in GLUT's list: it goes from there too (the
        // server's complaint about the missing window is passed over).
        if (window_ && (!windowClosed_ || destroyedOutside_)) {
            glutSetWindow(window_);
            glutCloseFunc(nullptr);
            glutDestroyWindow(window_);
        }
        if (stopSignals_ >= 0) ::close(stopSignals_);
    }

    int desktopWidth() override { return glutGet(GLUT_SCREEN_WIDTH); }

    void openWindow(int width, int height) override {
        if (window_) {
            setPageSizeHints(display_, xWindow_, width, height);
            glutReshapeWindow(width, height);
            return;
        }
        glutInitWindowSize(width, height);
        if (hasPosition_) glutInitWindowPosition(posX_, posY_);
        window_ = glutCreateWindow(title_.c_str());
        windowWidth_ = width;
        windowHeight_ = height;
        display_ = glXGetCurrentDisplay();
        xWindow_ = glXGetCurrentDrawable();
        setWindowIdentity(display_, xWindow_);
        setPageSizeHints(display_, xWindow_, width, height);
        if (display_)
            XSetIOErrorExitHandler(
                display_,
                [](Display*, void* platform) {
                    static_cast<GlutPlatform*>(platform)->connectionLost_ = true;
                },
                this);

        // GLUT's callbacks find this object through the window they are called for.
        glutSetWindowData(this);
        glutDisplayFunc([] { self().redraw(); });
        glutReshapeFunc([](int w, int h) {
            self().windowWidth_ = w;
            self().windowHeight_ = h;
            glutPostRedisplay();
        });
        glutCloseFunc([] {
            // The presenting thread lets go of the window before GLUT destroys it.
            self().presentThread_.stop();
            self().windowClosed_ = true;
        });
        glutKeyboardFunc([](unsigned char key, int, int) { self().characterDown(key); });
        glutKeyboardUpFunc([](unsigned char key, int, int) { self().characterUp(key); });
        glutSpecialFunc([](int key, int, int) { self().specialDown(key); });
        glutSpecialUpFunc([](int key, int, int) { self().specialUp(key); });

        openKeyConnection();
        // X11 auto-repeat normally sends a release before each repeated press. Asking the
        // server for detectable auto-repeat (for each connection that reads keys) leaves only
        // the presses, so a held key stays down; where the server cannot, the repeats are
        // dropped here (isAutoRepeat) or by GLUT's own filter.
        Bool detectable = False;
        if (Display* keys = keyDisplay_ ? keyDisplay_ : display_)
            XkbSetDetectableAutoRepeat(keys, True, &detectable);
        glutIgnoreKeyRepeat(detectable ? 0 : 1);
        ignoreRepeat_ = !detectable;

        // Frames go to the screen from a thread of their own where it can have a context;
        // otherwise from here.
        if (!display_ || !presentThread_.start(DisplayString(display_), xWindow_))
            presenter_.setUp();
        if (!icon_.empty()) setWindowIcon(display_, xWindow_, icon_);
        if (display_) windowWatch_.start(DisplayString(display_), xWindow_);
    }

    bool windowExists() override { return window_ != 0; }

    void setTitle(const std::string& title) override {
        title_ = title;
        if (window_) glutSetWindowTitle(title_.c_str());
    }

    void setIcon(const std::vector<IconImage>& images) override {
        icon_ = images;
        if (window_) setWindowIcon(display_, xWindow_, icon_);
    }

    void moveWindow(int x, int y) override {
        hasPosition_ = true;
        posX_ = x;
        posY_ = y;
        if (window_) glutPositionWindow(x, y);
    }

    void allowFullscreen(bool stretched, bool smooth) override {
        fullscreenAllowed_ = true;
        stretched_ = stretched;
        smooth_ = smooth;
    }

    void present(const Frame& frame) override {
        if (!window_ || frame.width <= 0 || frame.height <= 0) return;
        if (presentThread_.running()) {
            presentThread_.submit(frame, layout());
            return;
        }
        presenter_.upload(frame);
        redraw();
    }

    void pumpEvents(double maxWaitSeconds) override {
        const double deadline = steadySeconds() + std::max(0.0, maxWaitSeconds);
        inputArrived_ = false;
        for (;;) {
            endIfAsked();
            takeKeyEvents();
            if (const std::optional<std::string> pasted = clipboard_.process()) {
                postPastedText(*pasted);
                inputArrived_ = true;
            }
            if (window_) glutMainLoopEvent();
            endIfAsked();
            if (inputArrived_) return;
            const double left = deadline - steadySeconds();
            if (left <= 0) return;
            waitForX(left);
        }
    }

    double steadySeconds() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now() - start_).count();
    }

    LocalDateTime localDateTime() override {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    }

    void playTones(const std::vector<Tone>& tones, const std::vector<int16_t>& pcm,
                   int sampleRate) override {
        const auto keepAlive = [this](double seconds) { pumpEvents(seconds); };
        if (audio_.play(pcm, sampleRate, keepAlive)) return;
        // No sound: the same length of silence.
        double total = 0;
        for (const Tone& tone : tones)
            total += std::max(0.0, tone.seconds);
        waitFor(total);
    }

    // The clipboard's connection opens at the first copy or paste.
    void copyText(const std::string& text) override {
        if (startClipboard()) clipboard_.copy(text, lastKeyTime_);
    }
    void requestPaste() override {
        if (startClipboard())
            clipboard_.requestPaste(lastKeyTime_);
        else
            postPastedText({}); // no clipboard to ask
    }

    std::string installedFont() override { return glut::installedFont(); }
    std::string systemMonospaceFont() override { return glut::systemMonospaceFont(); }

    [[noreturn]] void quit() override { throw ProgramEnding{ProgramEnding::Why::quit}; }

  private:
    static GlutPlatform& self() { return *static_cast<GlutPlatform*>(glutGetWindowData()); }

    WindowLayout layout() const {
        return WindowLayout{windowWidth_, windowHeight_, fullscreen_ && stretched_,
                            fullscreen_ && smooth_};
    }

    void redraw() {
        if (!window_) return;
        if (presentThread_.running()) {
            presentThread_.redraw(layout());
            return;
        }
        const WindowLayout l = layout();
        presenter_.draw(l.width, l.height, l.stretch, l.smooth);
        glutSwapBuffers();
    }

    void toggleFullscreen() {
        fullscreen_ = !fullscreen_;
        if (windowManagerDoesFullscreen(display_))
            glutFullScreenToggle();
        else if (fullscreen_)
            manualFullscreen_.enter(display_, xWindow_, windowWidth_, windowHeight_);
        else
            manualFullscreen_.leave(display_, xWindow_);
        glutPostRedisplay();
    }

    // ---- Keys ----
    void deliverPress(const glutkeys::MappedKey& key) {
        if (!key.code) return;
        held_.press(key.code);
        postKeyEvent(key.code);
        if (!key.typed.empty()) postTypedKey(key.typed);
        inputArrived_ = true;
    }

    void deliverRelease(const glutkeys::MappedKey& key) {
        if (!key.code) return;
        for (int64_t code : held_.release(key.code))
            postKeyEvent(-code);
        inputArrived_ = true;
    }

    void characterDown(unsigned char key) {
        // Alt+Enter belongs to the window: its press (and its auto-repeats) toggle nothing
        // but the full screen, and only its release reaches the program.
        if (key == 13 && fullscreenAllowed_ && (glutGetModifiers() & GLUT_ACTIVE_ALT)) {
            if (!altEnterDown_) toggleFullscreen();
            altEnterDown_ = true;
            inputArrived_ = true;
            return;
        }
        deliverPress(glutkeys::withShift(glutkeys::mapCharacter(key), shiftHeld()));
    }

    void characterUp(unsigned char key) {
        if (key == 13) altEnterDown_ = false;
        deliverRelease(glutkeys::withShift(glutkeys::mapCharacter(key), shiftHeld()));
    }

    static bool shiftHeld() { return (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0; }

    void specialDown(int key) { deliverPress(glutkeys::mapSpecial(key)); }
    void specialUp(int key) { deliverRelease(glutkeys::mapSpecial(key)); }

    // GLUT's keyboard callback gives one byte a key, so it loses every character beyond
    // Latin-1, and it sees a key only when GLUT reads it, after keyboard mapping changes that
    // came later (a tool typing a character the layout lacks maps a key for it, then unmaps
    // it). So the window's keys come on an X connection of their own, which GLUT's does not
    // share: every key event in order with the mapping changes between them, translated from
    // its keysym here and queued, however fast the keys come. Without that connection the key
    // events queued on GLUT's are taken first and GLUT's callbacks serve the rest.
    void openKeyConnection() {
        if (!display_) return;
        keyDisplay_ = XOpenDisplay(DisplayString(display_));
        if (!keyDisplay_) return;
        XSetIOErrorExitHandler(
            keyDisplay_,
            [](Display*, void* platform) {
                static_cast<GlutPlatform*>(platform)->connectionLost_ = true;
            },
            this);
        XSelectInput(keyDisplay_, xWindow_, KeyPressMask | KeyReleaseMask);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, xWindow_, &attributes))
            XSelectInput(display_, xWindow_,
                         attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
        XSync(keyDisplay_, False);
        XSync(display_, False);
    }

    void takeKeyEvents() {
        if (!display_ || !window_) return;
        XEvent event;
        if (keyDisplay_) {
            while (!connectionLost_ && XPending(keyDisplay_)) {
                XNextEvent(keyDisplay_, &event);
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping(&event.xmapping);
                else if (event.type == KeyPress || event.type == KeyRelease)
                    takeKeyEvent(event.xkey);
            }
            return;
        }
        while (XCheckIfEvent(display_, &event, isKeyboardEventFor,
                             reinterpret_cast<XPointer>(&xWindow_))) {
            // A keyboard mapping change applies to the key events after it, not before.
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            else
                takeKeyEvent(event.xkey);
        }
    }

    static Bool isKeyboardEventFor(Display*, XEvent* event, XPointer window) {
        if (event->type == MappingNotify) return True;
        return (event->type == KeyPress || event->type == KeyRelease) &&
               event->xkey.window == *reinterpret_cast<GLXDrawable*>(window);
    }

    void takeKeyEvent(XKeyEvent& key) {
        if (key.type == KeyRelease && ignoreRepeat_ && isAutoRepeat(key)) return;
        lastKeyTime_ = key.time;
        char bytes[8];
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&key, bytes, sizeof bytes, &keysym, nullptr);
        const std::string_view lookedUp(bytes, size_t(std::max(0, length)));
        const char32_t character = xkb_keysym_to_utf32(xkb_keysym_t(keysym));
        const glutkeys::MappedKey mapped = glutkeys::withShift(
            glutkeys::mapXKey(lookedUp, keysym, character), (key.state & ShiftMask) != 0);
        const bool alt = (key.state & Mod1Mask) != 0;
        if (key.type == KeyPress) {
            if (mapped.code == 13 && fullscreenAllowed_ && alt) {
                if (!altEnterDown_) toggleFullscreen();
                altEnterDown_ = true;
                inputArrived_ = true;
                return;
            }
            deliverPress(mapped);
        } else {
            if (mapped.code == 13) altEnterDown_ = false;
            deliverRelease(mapped);
        }
    }

    // Without detectable auto-repeat X sends each repeat as a release and a press of the same
    // moment: both are dropped, so a held key stays down.
    bool isAutoRepeat(const XKeyEvent& release) {
        Display* keys = release.display;
        if (XEventsQueued(keys, QueuedAfterReading) == 0) return false;
        XEvent next;
        XPeekEvent(keys, &next);
        if (next.type != KeyPress || next.xkey.keycode != release.keycode ||
            next.xkey.time != release.time)
            return false;
        XNextEvent(keys, &next);
        return true;
    }

    bool startClipboard() {
        return display_ && !connectionLost_ && clipboard_.start(DisplayString(display_));
    }

    // Ends the program's run (ProgramEnding) once something outside asked for it: a stop
    // signal, the close button, or the loss of the X connection.
    void endIfAsked() {
        if (connectionLost_) throw ProgramEnding{ProgramEnding::Why::connectionLost};
        const bool destroyed = !windowClosed_ && windowWatch_.windowGone();
        // The server gone, as the watching connection found: nothing of the program's own
        // connection may be used any more either.
        if (windowWatch_.connectionLost()) connectionLost_ = true;
        if (connectionLost_) throw ProgramEnding{ProgramEnding::Why::connectionLost};
        if (destroyed) {
            // Destroyed by another program: it ends as the close button ends it.
            presentThread_.stop();
            windowClosed_ = destroyedOutside_ = true;
        }
        if (windowClosed_) throw ProgramEnding{ProgramEnding::Why::windowClosed};
        signalfd_siginfo info;
        if (stopSignals_ >= 0 && ::read(stopSignals_, &info, sizeof info) == sizeof info)
            throw ProgramEnding{ProgramEnding::Why::signal, int(info.ssi_signo)};
    }

    // Sleeps until the X connection has something to read, a stop signal came or the time is up.
    void waitForX(double seconds) {
        const bool x = display_ && !connectionLost_;
        if (x &&
            (XPending(display_) || (keyDisplay_ && XPending(keyDisplay_)) || clipboard_.pending()))
            return;
        pollfd fds[5];
        nfds_t count = 0;
        if (x) fds[count++] = pollfd{ConnectionNumber(display_), POLLIN, 0};
        if (x && keyDisplay_) fds[count++] = pollfd{ConnectionNumber(keyDisplay_), POLLIN, 0};
        if (stopSignals_ >= 0) fds[count++] = pollfd{stopSignals_, POLLIN, 0};
        if (windowWatch_.fd() >= 0) fds[count++] = pollfd{windowWatch_.fd(), POLLIN, 0};
        if (x && clipboard_.fd() >= 0) fds[count++] = pollfd{clipboard_.fd(), POLLIN, 0};
        const double whole = std::floor(seconds);
        timespec timeout{std::time_t(whole), long((seconds - whole) * 1e9)};
        ppoll(fds, count, &timeout, nullptr);
    }

    void waitFor(double seconds) {
        const double until = steadySeconds() + seconds;
        for (double left = seconds; left > 0; left = until - steadySeconds())
            pumpEvents(left);
    }

    const int stopSignals_; // readable once a stop signal came (-1: none to watch)
    // Set by the X connection's exit handler, on whichever thread met the loss.
    std::atomic<bool> connectionLost_{false};
    bool windowClosed_ = false;
    bool destroyedOutside_ = false; // the window was destroyed by another program

    // Window
    int window_ = 0;
    Display* display_ = nullptr;
    Display* keyDisplay_ = nullptr; // the window's keys, on a connection of their own
    GLXDrawable xWindow_ = 0;
    std::string title_;
    std::vector<IconImage> icon_;
    bool hasPosition_ = false;
    int posX_ = 0, posY_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    bool fullscreenAllowed_ = false, stretched_ = true, smooth_ = true, fullscreen_ = false;
    bool altEnterDown_ = false;
    bool ignoreRepeat_ = false; // the server has no detectable auto-repeat
    ManualFullscreen manualFullscreen_;
    WindowWatch windowWatch_;        // notices the window destroyed by another program
    X11Clipboard clipboard_;         // the selections the program owns, and its pastes
    Time lastKeyTime_ = CurrentTime; // the server's time of the latest key event

    GlPresenter presenter_;       // presents from this thread when the thread cannot
    PresentThread presentThread_; // presents on its own schedule
    glutkeys::HeldKeys held_;
    bool inputArrived_ = false;
    OpenAlAudio audio_;

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

std::unique_ptr<Platform> makeGlutPlatform(int* argc, char** argv) {
    return std::make_unique<GlutPlatform>(argc, argv);
}

} // namespace console
