// The desktop's clipboard on an X connection of its own, which GLUT's does not share: the program
// owns CLIPBOARD and PRIMARY for the text it copied and answers other programs' requests for it
// (UTF8_STRING, STRING, TARGETS, TIMESTAMP) until another program takes them; a paste asks the
// owner of CLIPBOARD, then of PRIMARY, for UTF8_STRING, then STRING, and takes an answer that
// comes in increments (INCR) piece by piece. Nothing here waits: the connection is polled with
// the program's others, on the program's thread only.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace console::glut {

class X11Clipboard {
  public:
    X11Clipboard() = default;
    ~X11Clipboard() { stop(); }
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Opens the connection and its window, unless it is open; false when no connection can be had.
    bool start(const std::string& displayName);
    void stop();
    bool running() const { return display_ && !lost_; }

    // Owns both selections for `text` (UTF-8), as of `time` (a key event's, or CurrentTime).
    void copy(const std::string& text, Time time);
    // Starts a paste as of `time`, forgetting one that is under way.
    void requestPaste(Time time);
    // Handles every event the connection has brought; the text of the paste once it is complete
    // ("" when neither selection held any).
    std::optional<std::string> process();

    // The connection's descriptor, to wait on beside the program's others; -1 when none.
    int fd() const;
    // Whether events are already queued on the connection (poll would not see them).
    bool pending();

  private:
    struct Step {
        Atom selection, target;
    };
    void answer(const XSelectionRequestEvent& request);
    // Asks for the current step's conversion, passing over selections nobody owns; sets done_
    // with "" when no step is left.
    void convert();
    void nextSelection(); // the rest of this selection's steps are passed over
    void converted(const XSelectionEvent& notify);
    void incrementArrived();
    void finish(std::string text);
    std::string readProperty(Atom& type, int& format);

    Display* display_ = nullptr;
    Window window_ = 0;
    bool lost_ = false; // set by the connection's exit handler
    Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, timestamp_ = 0, incr_ = 0, property_ = 0;

    // What the program offers.
    std::string text_;
    Time ownedSince_ = CurrentTime;
    bool ownsClipboard_ = false, ownsPrimary_ = false;

    // The paste under way.
    bool pasting_ = false;
    Time pasteTime_ = CurrentTime;
    std::vector<Step> steps_;
    size_t step_ = 0;
    bool incremental_ = false; // the owner sends the text in pieces
    std::string received_;
    std::optional<std::string> done_;
};

} // namespace console::glut
