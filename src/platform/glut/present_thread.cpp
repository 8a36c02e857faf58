// The presenting thread: takes the latest frame under the mutex and draws it with GL.
#include "platform/glut/present_thread.h"

// clang-format off
#include <GL/glew.h>
#include <GL/glx.h>
// clang-format on
#include <X11/Xutil.h>

#include <chrono>
#include <future>

#include "platform/glut/gl_presenter.h"

namespace console::glut {

namespace {

// A double-buffered context for the window's own visual, current on the calling thread.
GLXContext contextFor(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (!visual) return nullptr;
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context) return nullptr;
    if (!glXMakeCurrent(display, window, context)) {
        glXDestroyContext(display, context);
        return nullptr;
    }
    return context;
}

} // namespace

bool PresentThread::start(const std::string& displayName, Window window) {
    if (running()) return true;
    std::promise<Display*> opened;
    std::future<Display*> ready = opened.get_future();
    stopping_ = false;
    thread_ = std::thread([this, displayName, window, opened = std::move(opened)]() mutable {
        Display* display = XOpenDisplay(displayName.c_str());
        // A lost connection ends this thread's presenting, never the process: the program's
        // own connection meets the same loss and ends the program its way.
        if (display)
            XSetIOErrorExitHandler(
                display,
                [](Display*, void* thread) {
                    static_cast<PresentThread*>(thread)->connectionLost_ = true;
                },
                this);
        GLXContext context = display ? contextFor(display, window) : nullptr;
        if (!context) {
            if (display) XCloseDisplay(display);
            opened.set_value(nullptr);
            return;
        }
        opened.set_value(display);
        run(display, window);
        if (connectionLost_) return; // nothing to hand back to a server that is gone
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
        XCloseDisplay(display);
    });
    if (ready.get()) return true;
    thread_.join();
    return false;
}

void PresentThread::stop() {
    if (!running()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PresentThread::submit(const Frame& frame, const WindowLayout& layout) {
    {
        std::lock_guard lock(mutex_);
        pixels_.assign(frame.pixels, frame.pixels + size_t(frame.width) * size_t(frame.height));
        std::copy(frame.palette, frame.palette + 256, palette_.begin());
        width_ = frame.width;
        height_ = frame.height;
        layout_ = layout;
        frameWaiting_ = true;
    }
    wake_.notify_one();
}

void PresentThread::redraw(const WindowLayout& layout) {
    {
        std::lock_guard lock(mutex_);
        layout_ = layout;
        redrawWaiting_ = true;
    }
    wake_.notify_one();
}

void PresentThread::run(Display* display, Window window) {
    GlPresenter presenter;
    presenter.setUp();
    std::vector<uint8_t> pixels; // the frame being drawn; buffers swap with the waiting one
    std::array<uint32_t, 256> palette{};
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSwap{};
    for (;;) {
        // No screen refreshes faster: a frame handed over sooner waits, and is replaced by any
        // later one meanwhile, leaving the processor to the program.
        std::this_thread::sleep_until(lastSwap +
                                      std::chrono::microseconds(1'000'000 / maxFramesPerSecond));
        WindowLayout layout;
        bool upload = false;
        int width = 0, height = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return frameWaiting_ || redrawWaiting_ || stopping_; });
            if (stopping_) return;
            if (frameWaiting_) {
                pixels.swap(pixels_);
                palette = palette_;
                width = width_, height = height_;
                upload = true;
            }
            layout = layout_;
            frameWaiting_ = redrawWaiting_ = false;
        }
        if (upload) presenter.upload(Frame{pixels.data(), palette.data(), width, height});
        presenter.draw(layout.width, layout.height, layout.stretch, layout.smooth);
        glXSwapBuffers(display, window);
        if (connectionLost_) return;
        lastSwap = Clock::now();
    }
}

} // namespace console::glut
