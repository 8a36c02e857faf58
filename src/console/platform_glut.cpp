// The real backend: one FreeGLUT window whose OpenGL context shows the page through its
// palette, keys from GLUT's callbacks, tones through OpenAL Soft.
#include "console/platform_glut.h"

// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
// clang-format on
#include <AL/al.h>
#include <AL/alc.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "console/glut_keymap.h"
#include "console/input.h"

namespace console {

namespace {

// One window shows the console's page, and its callbacks turn keys into posted events while the
// core pumps. A frame goes from present through upload into textures, and draw paints it again
// whenever the window needs it. Sound plays through a single OpenAL source, opened at the first
// tone, while pumping goes on. GLUT's callbacks carry no object pointer, so they reach the backend
// through the static instance. The assertions stop the build if the key numbers used by the key
// mapping differ from GLUT's.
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

// The quad carries texture coordinates with row 0 of the page at the top.
const char* const vertexSource = R"(#version 120
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_Vertex;
}
)";

// Looks each page texel up in the palette. Two programs rather than one with a branch: a
// software renderer would run both sides of it for every fragment.
const char* const nearestSource = R"(#version 120
uniform sampler2D indices;
uniform sampler2D palette;
void main() {
    float index = texture2D(indices, gl_TexCoord[0].xy).r;
    gl_FragColor = texture2D(palette, vec2((floor(index * 255.0 + 0.5) + 0.5) / 256.0, 0.5));
}
)";

// Smoothing filters the looked-up colours, not the indices, so it blends four neighbours by
// hand.
const char* const smoothSource = R"(#version 120
uniform sampler2D indices;
uniform sampler2D palette;
uniform vec2 pageSize;

vec4 colourOf(vec2 texel) {
    float index = texture2D(indices, (texel + 0.5) / pageSize).r;
    return texture2D(palette, vec2((floor(index * 255.0 + 0.5) + 0.5) / 256.0, 0.5));
}

void main() {
    vec2 q = gl_TexCoord[0].xy * pageSize - 0.5;
    vec2 base = floor(q);
    vec2 f = q - base;
    vec2 lo = clamp(base, vec2(0.0), pageSize - 1.0);
    vec2 hi = clamp(base + 1.0, vec2(0.0), pageSize - 1.0);
    vec4 top = mix(colourOf(lo), colourOf(vec2(hi.x, lo.y)), f.x);
    vec4 bottom = mix(colourOf(vec2(lo.x, hi.y)), colourOf(hi), f.x);
    gl_FragColor = mix(top, bottom, f.y);
}
)";

class GlutPlatform final : public Platform {
  public:
    // glutInit must run before the other GLUT calls. With GLUT_ACTION_EXIT, closing the window
    // ends the process instead of returning to the core, so the close callback has to release the
    // sound device.
    GlutPlatform(int* argc, char** argv) {
        glutInit(argc, argv);
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
    }

    int desktopWidth() override { return glutGet(GLUT_SCREEN_WIDTH); }

    void openWindow(int width, int height) override {
        // Later calls ask for a new size and keep the window, its GL context and its textures.
        if (window_) {
            glutReshapeWindow(width, height);
            return;
        }
        glutInitWindowSize(width, height);
        if (hasPosition_) glutInitWindowPosition(posX_, posY_);
        // Title, position and icon may be set before there is a window; the stored values are
        // applied during creation.
        window_ = glutCreateWindow(title_.c_str());
        windowWidth_ = width;
        windowHeight_ = height;
        // glutCreateWindow has made the new window's context current, so GLX can name the X
        // connection and window that the icon, full-screen and waiting code use.
        display_ = glXGetCurrentDisplay();
        xWindow_ = glXGetCurrentDrawable();

        glutDisplayFunc([] { instance->draw(); });
        glutReshapeFunc([](int w, int h) {
            instance->windowWidth_ = w;
            instance->windowHeight_ = h;
            glutPostRedisplay();
        });
        glutCloseFunc([] { instance->tidyUp(); });
        glutKeyboardFunc([](unsigned char key, int, int) { instance->characterDown(key); });
        glutKeyboardUpFunc([](unsigned char key, int, int) { instance->characterUp(key); });
        glutSpecialFunc([](int key, int, int) { instance->specialDown(key); });
        glutSpecialUpFunc([](int key, int, int) { instance->specialUp(key); });

        // X11 auto-repeat normally sends a release before each repeated press. Asking the
        // server for detectable auto-repeat leaves only the presses, so a held key stays
        // down; where the server cannot, GLUT's own repeat filter keeps it down instead.
        Bool detectable = False;
        if (display_) XkbSetDetectableAutoRepeat(display_, True, &detectable);
        glutIgnoreKeyRepeat(detectable ? 0 : 1);

        // Needs the context made above, and must precede the first upload, which fills the
        // textures created here.
        setUpGl();
        if (!icon_.empty()) applyIcon();
    }

    bool windowExists() override { return window_ != 0; }

    void setTitle(const std::string& title) override {
        title_ = title;
        if (window_) glutSetWindowTitle(title_.c_str());
    }

    void setIcon(const std::vector<IconImage>& images) override {
        icon_ = images;
        if (window_) applyIcon();
    }

    void moveWindow(int x, int y) override {
        hasPosition_ = true;
        posX_ = x;
        posY_ = y;
        if (window_) glutPositionWindow(x, y);
    }

    // Gives permission and sets the style for later; the switch itself happens on Alt+Enter. Until
    // this is called, Alt+Enter reaches the program like other keys.
    void allowFullscreen(bool stretched, bool smooth) override {
        fullscreenAllowed_ = true;
        stretched_ = stretched;
        smooth_ = smooth;
    }

    void present(const Frame& frame) override {
        if (!window_ || frame.width <= 0 || frame.height <= 0) return;
        upload(frame);
        draw();
    }

    // Returns as soon as a key callback sets inputArrived_, or when the time is up. GLUT is served
    // before the deadline is looked at, so a wait of 0 still handles pending events. Other events,
    // such as a redraw, wake waitForX but do not end the wait: the loop goes round with the time
    // left.
    void pumpEvents(double maxWaitSeconds) override {
        const double deadline = steadySeconds() + std::max(0.0, maxWaitSeconds);
        inputArrived_ = false;
        for (;;) {
            if (window_) glutMainLoopEvent();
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

    // Returns after the sound has ended. Without a device or samples it waits out the notes' total
    // length instead, so a program keeps its timing on a silent machine.
    void playTones(const std::vector<Tone>& tones, const std::vector<int16_t>& pcm,
                   int sampleRate) override {
        double total = 0;
        for (const Tone& tone : tones)
            total += std::max(0.0, tone.seconds);
        if (!openAudio() || pcm.empty() || sampleRate <= 0) {
            waitFor(total);
            return;
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)),
                     sampleRate);
        alSourcei(source_, AL_BUFFER, ALint(buffer));
        alSourcePlay(source_);
        if (alGetError() != AL_NO_ERROR) {
            // OpenAL refuses to delete a buffer that is still attached to a source, so it is
            // detached first.
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteBuffers(1, &buffer);
            waitFor(total);
            return;
        }
        // Keep the window alive while the buffer plays; give up a little after its length in
        // case the device stalls.
        const double length = double(pcm.size()) / sampleRate;
        // For 44100 samples at 44100 Hz the length is 1 second and the loop gives up after 3.
        const double giveUp = steadySeconds() + length + 2.0;
        ALint state = AL_PLAYING;
        while (state == AL_PLAYING && steadySeconds() < giveUp) {
            // Short waits keep the window redrawing and let keys queue up during the tune. A key
            // makes this return early, which just means the state is asked for sooner.
            pumpEvents(0.005);
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
        }
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteBuffers(1, &buffer);
    }

    [[noreturn]] void quit() override {
        // std::exit does not unwind the stack, so the sound device is closed explicitly before it.
        tidyUp();
        std::exit(0);
    }

    static GlutPlatform* instance;

  private:
    // ---- Presentation ----
    void setUpGl() {
        // Makes GLEW load entry points the driver offers without listing their extensions.
        glewExperimental = GL_TRUE;
        const bool glew = glewInit() == GLEW_OK;
        if (glew && GLEW_VERSION_2_0) {
            program_ = buildProgram(nearestSource);
            smoothProgram_ = buildProgram(smoothSource);
            // Both programs or neither: draw tests program_ alone and then may pick either one. A
            // single failed build therefore sends all drawing down the path without shaders.
            if (!program_ || !smoothProgram_)
                program_ = smoothProgram_ = 0;
            else
                pageSizeUniform_ = glGetUniformLocation(smoothProgram_, "pageSize");
        }
        if (!program_) std::fprintf(stderr, "tarvolique: no GLSL; presenting without shaders\n");
        glGenTextures(1, &pageTexture_);
        glGenTextures(1, &paletteTexture_);
        for (GLuint texture : {pageTexture_, paletteTexture_}) {
            glBindTexture(GL_TEXTURE_2D, texture);
            // Indices must not be blended: halfway between 4 and 6 lies 5, a colour that may have
            // nothing to do with either. The same holds for neighbouring palette entries.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // Rows of one-byte indices are packed tightly. Under GL's default alignment of 4, a row of
        // 321 pixels would be read as 324 bytes and the picture would slant.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }

    static GLuint compile(GLenum kind, const char* source) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Returns a linked program with its samplers set, or 0 if a compile or the link fails.
    static GLuint buildProgram(const char* fragmentSource) {
        GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
        GLuint program = 0;
        if (vertex && fragment) {
            program = glCreateProgram();
            glAttachShader(program, vertex);
            glAttachShader(program, fragment);
            glLinkProgram(program);
            GLint ok = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(program);
                program = 0;
            }
        }
        // A shader attached to a program is just marked here and lives until that program is
        // deleted; after a failure it goes at once.
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        if (program) {
            // glUniform1i acts on the program in use. Units 0 and 1 must agree with the units
            // upload binds the page and palette textures to.
            glUseProgram(program);
            glUniform1i(glGetUniformLocation(program, "indices"), 0);
            glUniform1i(glGetUniformLocation(program, "palette"), 1);
        }
        return program;
    }

    void upload(const Frame& frame) {
        // The stored size starts at 0 by 0, so the first frame counts as resized and allocates the
        // texture. Later frames of equal size overwrite it in place.
        const bool resized = frame.width != pageWidth_ || frame.height != pageHeight_;
        pageWidth_ = frame.width;
        pageHeight_ = frame.height;
        if (program_) {
            // Indices as a one-channel texture, the palette as 256 x 1 colours (0xFFRRGGBB
            // in memory order is B, G, R, A).
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, pageTexture_);
            if (resized)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, frame.width, frame.height, 0,
                             GL_LUMINANCE, GL_UNSIGNED_BYTE, frame.pixels);
            else
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_LUMINANCE,
                                GL_UNSIGNED_BYTE, frame.pixels);
            // The palette goes up only when it differs from the one the texture holds.
            if (!havePalette_ ||
                !std::equal(frame.palette, frame.palette + 256, uploadedPalette_.begin())) {
                std::copy(frame.palette, frame.palette + 256, uploadedPalette_.begin());
                havePalette_ = true;
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, paletteTexture_);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_BGRA,
                             GL_UNSIGNED_INT_8_8_8_8_REV, uploadedPalette_.data());
                // The next page upload and other texture calls expect unit 0 to be active. The
                // palette stays bound to unit 1 for the shaders.
                glActiveTexture(GL_TEXTURE0);
            }
        } else {
            // Without shaders the page is turned into colours here.
            rgba_.resize(size_t(frame.width) * frame.height);
            // Each index is replaced by its 0xAARRGGBB colour, so this texture can be filtered
            // directly, unlike the index texture.
            for (size_t i = 0; i < rgba_.size(); ++i)
                rgba_[i] = frame.palette[frame.pixels[i]];
            glBindTexture(GL_TEXTURE_2D, pageTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, rgba_.data());
        }
        haveFrame_ = true;
    }

    // Redraws the last uploaded page: 1:1 at the top-left corner in a window, stretched over
    // the whole screen in full screen.
    void draw() {
        if (!window_) return;
        glViewport(0, 0, windowWidth_, windowHeight_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (haveFrame_) {
            const bool stretch = fullscreen_ && stretched_;
            const bool smooth = fullscreen_ && smooth_;
            // GL measures from the bottom, so the page is lifted to the top: in a window 600 high,
            // a page of 480 starts at 120. A page taller than the window gives a negative start,
            // which cuts off its bottom rows and keeps the top.
            if (!stretch) glViewport(0, windowHeight_ - pageHeight_, pageWidth_, pageHeight_);
            if (program_) {
                glUseProgram(smooth ? smoothProgram_ : program_);
                // The smoothing shader counts in texels and needs the size to turn them back into
                // texture coordinates. Set at each smooth draw, since the page size can change
                // between frames.
                if (smooth) glUniform2f(pageSizeUniform_, float(pageWidth_), float(pageHeight_));
            } else {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, pageTexture_);
                // Chosen at each draw because full screen can be switched between two draws of the
                // same texture.
                const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            }
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex2f(-1, -1);
            glTexCoord2f(1, 1);
            glVertex2f(1, -1);
            glTexCoord2f(1, 0);
            glVertex2f(1, 1);
            glTexCoord2f(0, 0);
            glVertex2f(-1, 1);
            glEnd();
        }
        // Runs without a frame too, so a new window shows black rather than undefined contents.
        glutSwapBuffers();
    }

    // _NET_WM_ICON: for each size its width, height and ARGB pixels, as 32-bit items that
    // Xlib takes in longs.
    void applyIcon() {
        if (!display_ || !xWindow_) return;
        std::vector<unsigned long> data;
        for (const IconImage& image : icon_) {
            // The window manager reads the list by the sizes in it, so one image with a wrong
            // pixel count would shift all that follow. Such an image is left out.
            if (image.size <= 0 || image.argb.size() != size_t(image.size) * image.size) continue;
            data.push_back(unsigned(image.size));
            data.push_back(unsigned(image.size));
            data.insert(data.end(), image.argb.begin(), image.argb.end());
        }
        if (data.empty()) return;
        Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
        // Format 32 makes Xlib expect an array of long, even where a long has 64 bits, and the
        // length counts items, not bytes. One 16 by 16 icon gives 2 + 256 = 258 items.
        XChangeProperty(display_, xWindow_, property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        XFlush(display_);
    }

    void toggleFullscreen() {
        // Flipped before the resize, because resizeForFullscreen reads the flag to tell entering
        // from leaving.
        fullscreen_ = !fullscreen_;
        if (windowManagerDoesFullscreen())
            glutFullScreenToggle();
        else
            resizeForFullscreen();
        glutPostRedisplay();
    }

    // Whether a window manager runs that takes the full-screen request (EWMH).
    bool windowManagerDoesFullscreen() {
        if (!display_) return false;
        const Atom supported = XInternAtom(display_, "_NET_SUPPORTED", False);
        const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        // Reads up to 4096 atoms from the root window. The type and format are checked before the
        // data is treated as atoms, as another client could have stored something else under that
        // name.
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), supported, 0, 4096, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data && type == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
        }
        // Xlib allocates the data even for a property of an unexpected type, so it is freed
        // whatever the checks said.
        if (data) XFree(data);
        return found;
    }

    // With no window manager to ask, the window itself covers the screen and comes back to
    // where it was.
    void resizeForFullscreen() {
        if (!display_ || !xWindow_) return;
        if (fullscreen_) {
            Window child = 0;
            // Turns the window's own corner (0, 0) into screen coordinates. Position and size are
            // saved before the resize, since the reshape callback then overwrites windowWidth_ and
            // windowHeight_.
            XTranslateCoordinates(display_, xWindow_, DefaultRootWindow(display_), 0, 0, &savedX_,
                                  &savedY_, &child);
            savedWidth_ = windowWidth_;
            savedHeight_ = windowHeight_;
            XMoveResizeWindow(display_, xWindow_, 0, 0,
                              unsigned(DisplayWidth(display_, DefaultScreen(display_))),
                              unsigned(DisplayHeight(display_, DefaultScreen(display_))));
            XRaiseWindow(display_, xWindow_);
        } else {
            XMoveResizeWindow(display_, xWindow_, savedX_, savedY_, unsigned(savedWidth_),
                              unsigned(savedHeight_));
        }
        XFlush(display_);
    }

    // ---- Keys ----
    void deliverPress(const glutkeys::MappedKey& key) {
        if (!key.code) return;
        held_.press(key.code);
        postKeyEvent(key.code);
        if (!key.typed.empty()) postTypedKey(key.typed);
        inputArrived_ = true;
    }

    // Posts one release for each code that held_ hands back for this key, which need not be
    // exactly one.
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
            // Auto-repeat calls this again while the keys stay down; without the flag the window
            // would flip back and forth. characterUp clears it.
            if (!altEnterDown_) toggleFullscreen();
            altEnterDown_ = true;
            inputArrived_ = true;
            return;
        }
        deliverPress(glutkeys::mapCharacter(key));
    }

    void characterUp(unsigned char key) {
        if (key == 13) altEnterDown_ = false;
        deliverRelease(glutkeys::mapCharacter(key));
    }

    void specialDown(int key) { deliverPress(glutkeys::mapSpecial(key)); }
    void specialUp(int key) { deliverRelease(glutkeys::mapSpecial(key)); }

    // Sleeps until the X connection has something to read or the time is up.
    void waitForX(double seconds) {
        // Before the first window there is no connection to watch, so the time is simply slept
        // away.
        if (!display_) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            return;
        }
        // Events Xlib has already read into its own queue no longer show on the socket, and poll
        // would sleep past them. XPending finds those and also sends buffered requests.
        if (XPending(display_)) return;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        const double whole = std::floor(seconds);
        // Splits the time into whole seconds and nanoseconds: 2.25 becomes 2 and 250000000.
        timespec timeout{std::time_t(whole), long((seconds - whole) * 1e9)};
        ppoll(&fd, 1, &timeout, nullptr);
    }

    // pumpEvents returns early on a key, so the remaining time is worked out again from the clock
    // until it is used up. Zero or negative times return at once.
    void waitFor(double seconds) {
        const double until = steadySeconds() + seconds;
        for (double left = seconds; left > 0; left = until - steadySeconds())
            pumpEvents(left);
    }

    // ---- Sound ----
    bool openAudio() {
        // The device is tried once. After a failure later tones go straight to the silent wait
        // instead of opening it again.
        if (audioTried_) return source_ != 0;
        audioTried_ = true;
        device_ = alcOpenDevice(nullptr);
        if (!device_) return false;
        context_ = alcCreateContext(device_, nullptr);
        if (!context_ || !alcMakeContextCurrent(context_)) {
            tidyUpAudio();
            return false;
        }
        // Clears an error left from before, so the check below speaks for alGenSources alone.
        alGetError();
        alGenSources(1, &source_);
        if (alGetError() != AL_NO_ERROR) source_ = 0;
        return source_ != 0;
    }

    // Takes things down in reverse order of creation: the source needs its context, and a device
    // cannot close while it still has one. Each handle is reset, so a second call does nothing,
    // and a half-finished openAudio can use it too.
    void tidyUpAudio() {
        if (source_) {
            alSourceStop(source_);
            alDeleteSources(1, &source_);
            source_ = 0;
        }
        if (context_) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
            context_ = nullptr;
        }
        if (device_) {
            alcCloseDevice(device_); // also finishes a wave file being written
            device_ = nullptr;
        }
    }

    void tidyUp() { tidyUpAudio(); }

    // Window
    int window_ = 0;
    Display* display_ = nullptr;
    GLXDrawable xWindow_ = 0;
    std::string title_;
    std::vector<IconImage> icon_;
    bool hasPosition_ = false;
    int posX_ = 0, posY_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    bool fullscreenAllowed_ = false, stretched_ = true, smooth_ = true, fullscreen_ = false;
    bool altEnterDown_ = false;
    int savedX_ = 0, savedY_ = 0, savedWidth_ = 0, savedHeight_ = 0;

    // Presentation
    GLuint program_ = 0, smoothProgram_ = 0, pageTexture_ = 0, paletteTexture_ = 0;
    GLint pageSizeUniform_ = -1;
    int pageWidth_ = 0, pageHeight_ = 0;
    bool haveFrame_ = false;
    // A copy of the palette last sent to the texture, valid once havePalette_ is set; the frame's
    // own pointer may show other colours by the next call.
    std::array<uint32_t, 256> uploadedPalette_{};
    bool havePalette_ = false;
    std::vector<uint32_t> rgba_;

    // Input
    glutkeys::HeldKeys held_;
    bool inputArrived_ = false;

    // Sound
    bool audioTried_ = false;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;

    // Zero point of steadySeconds, which therefore counts from the backend's creation and is
    // unaffected by changes to the system clock.
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

GlutPlatform* GlutPlatform::instance = nullptr;

} // namespace

// The backend is built on the first call; later calls return the same one and their arguments are
// not used. instance is set before the reference is handed out, so it is ready when openWindow
// registers the callbacks.
Platform& glutPlatform(int* argc, char** argv) {
    static GlutPlatform platform(argc, argv);
    GlutPlatform::instance = &platform;
    return platform;
}

} // namespace console
