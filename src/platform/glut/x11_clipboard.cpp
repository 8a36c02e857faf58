// Owning and serving the two selections, and pasting from other programs' (ICCCM's selection
// protocol), on the clipboard's own connection.
#include "platform/glut/x11_clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "text/utf8.h"

namespace console::glut {

namespace {

// A paste keeps this much of the text it is given: the field takes one line of 100 cells.
constexpr size_t pasteKept = 64 * 1024;

// STRING is ISO Latin-1: a character beyond it is sent as '?'.
std::string latin1Of(const std::string& utf8) {
    std::string latin1;
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Char c = utf8CharAt(utf8, at);
        latin1 += c.valid && c.codePoint <= 0xFF ? char(c.codePoint) : '?';
        at += c.length;
    }
    return latin1;
}

std::string utf8OfLatin1(const std::string& latin1) {
    std::string utf8;
    for (const char c : latin1)
        appendUtf8(utf8, char32_t(uint8_t(c)));
    return utf8;
}

} // namespace

bool X11Clipboard::start(const std::string& displayName) {
    if (display_) return !lost_;
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) return false;
    // A lost connection only ends the clipboard: the program's own connection meets the loss of
    // the server too and ends the program its way.
    XSetIOErrorExitHandler(
        display_,
        [](Display*, void* clipboard) { static_cast<X11Clipboard*>(clipboard)->lost_ = true; },
        this);
    // An unmapped window of its own owns the selections and receives the pasted text.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
    incr_ = XInternAtom(display_, "INCR", False);
    property_ = XInternAtom(display_, "TARVOLIQUE_PASTE", False);
    XFlush(display_);
    return true;
}

void X11Clipboard::stop() {
    if (display_ && !lost_) XCloseDisplay(display_);
    display_ = nullptr;
    window_ = 0;
    ownsClipboard_ = ownsPrimary_ = pasting_ = false;
}

int X11Clipboard::fd() const {
    return running() ? ConnectionNumber(display_) : -1;
}

bool X11Clipboard::pending() {
    return running() && XPending(display_) > 0;
}

void X11Clipboard::copy(const std::string& text, Time time) {
    if (!running()) return;
    text_ = text;
    ownedSince_ = time;
    XSetSelectionOwner(display_, clipboard_, window_, time);
    XSetSelectionOwner(display_, XA_PRIMARY, window_, time);
    // The server refuses a time older than the current owner's; lost_ may be set by the trips.
    ownsClipboard_ = XGetSelectionOwner(display_, clipboard_) == window_;
    ownsPrimary_ = !lost_ && XGetSelectionOwner(display_, XA_PRIMARY) == window_;
    XFlush(display_);
}

void X11Clipboard::requestPaste(Time time) {
    done_.reset();
    if (!running()) {
        done_ = std::string();
        return;
    }
    pasting_ = true;
    pasteTime_ = time;
    steps_ = {
        {clipboard_, utf8_}, {clipboard_, XA_STRING}, {XA_PRIMARY, utf8_}, {XA_PRIMARY, XA_STRING}};
    step_ = 0;
    incremental_ = false;
    received_.clear();
    XDeleteProperty(display_, window_, property_);
    convert();
}

void X11Clipboard::convert() {
    while (step_ < steps_.size() && !lost_) {
        const Atom selection = steps_[step_].selection;
        const Window owner = XGetSelectionOwner(display_, selection);
        if (owner == None) {
            nextSelection();
            continue;
        }
        if (owner == window_) {
            // The program's own text, as it was copied.
            const bool owned = selection == clipboard_ ? ownsClipboard_ : ownsPrimary_;
            if (owned && !text_.empty()) {
                finish(text_);
                return;
            }
            nextSelection();
            continue;
        }
        XConvertSelection(display_, selection, steps_[step_].target, property_, window_,
                          pasteTime_);
        XFlush(display_);
        return;
    }
    finish(std::string());
}

void X11Clipboard::nextSelection() {
    const Atom selection = steps_[step_].selection;
    while (step_ < steps_.size() && steps_[step_].selection == selection)
        ++step_;
}

void X11Clipboard::finish(std::string text) {
    pasting_ = false;
    incremental_ = false;
    received_.clear();
    done_ = std::move(text);
}

std::string X11Clipboard::readProperty(Atom& type, int& format) {
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    type = None;
    format = 0;
    if (XGetWindowProperty(display_, window_, property_, 0, long(pasteKept / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    }
    if (data) XFree(data);
    // More than was read stays on the property unless it goes now: the owner waits for that.
    if (after > 0) XDeleteProperty(display_, window_, property_);
    return bytes;
}

void X11Clipboard::converted(const XSelectionEvent& notify) {
    if (!pasting_ || incremental_ || step_ >= steps_.size() ||
        notify.selection != steps_[step_].selection || notify.target != steps_[step_].target)
        return;
    if (notify.property == None) { // refused: the next target, or the next selection
        ++step_;
        convert();
        return;
    }
    Atom type = None;
    int format = 0;
    std::string bytes = readProperty(type, format);
    if (type == incr_) {
        // Reading the property (and so deleting it) asked the owner for the first piece.
        incremental_ = true;
        received_.clear();
        XFlush(display_);
        return;
    }
    if (format != 8 || (type != utf8_ && type != XA_STRING)) {
        ++step_;
        convert();
        return;
    }
    std::string text = type == XA_STRING ? utf8OfLatin1(bytes) : std::move(bytes);
    if (text.empty()) { // an empty clipboard: the primary selection's text then
        nextSelection();
        convert();
        return;
    }
    finish(std::move(text));
}

void X11Clipboard::incrementArrived() {
    Atom type = None;
    int format = 0;
    const std::string piece = readProperty(type, format);
    XFlush(display_); // the deletion asks for the next piece
    if (!piece.empty()) {
        if (received_.size() < pasteKept) received_.append(piece, 0, pasteKept - received_.size());
        return;
    }
    // The empty piece ends the text.
    const bool latin1 = steps_[step_].target == XA_STRING;
    std::string text = latin1 ? utf8OfLatin1(received_) : std::move(received_);
    if (text.empty()) {
        incremental_ = false;
        nextSelection();
        convert();
        return;
    }
    finish(std::move(text));
}

void X11Clipboard::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients of old name no property: the target is then the property.
    const Atom property = request.property == None ? request.target : request.property;
    const bool owned = (request.selection == clipboard_ && ownsClipboard_) ||
                       (request.selection == XA_PRIMARY && ownsPrimary_);
    const bool inTime =
        request.time == CurrentTime || ownedSince_ == CurrentTime || request.time >= ownedSince_;
    // A text larger than one request would be an error: it is refused (the page is far smaller).
    const size_t largest = size_t(XMaxRequestSize(display_)) * 4 - 64;
    if (owned && inTime && text_.size() < largest) {
        if (request.target == targets_) {
            const unsigned long atoms[] = {targets_, utf8_, XA_STRING, timestamp_};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms), 4);
            reply.property = property;
        } else if (request.target == timestamp_) {
            const unsigned long time = ownedSince_;
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.property = property;
        } else if (request.target == utf8_ || request.target == XA_STRING) {
            const std::string bytes = request.target == utf8_ ? text_ : latin1Of(text_);
            XChangeProperty(display_, request.requestor, property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                            int(bytes.size()));
            reply.property = property;
        }
    }
    // A requestor gone meanwhile makes these fail: the error is passed over.
    XEvent event{};
    event.xselection = reply;
    XSendEvent(display_, request.requestor, False, NoEventMask, &event);
    XFlush(display_);
}

std::optional<std::string> X11Clipboard::process() {
    while (running() && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard_) ownsClipboard_ = false;
            if (event.xselectionclear.selection == XA_PRIMARY) ownsPrimary_ = false;
            break;
        case SelectionNotify:
            if (event.xselection.requestor == window_ &&
                (event.xselection.property == None || event.xselection.property == property_))
                converted(event.xselection);
            break;
        case PropertyNotify:
            if (pasting_ && incremental_ && event.xproperty.window == window_ &&
                event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue)
                incrementArrived();
            break;
        default:
            break;
        }
    }
    std::optional<std::string> text = std::move(done_);
    done_.reset();
    return text;
}

} // namespace console::glut
