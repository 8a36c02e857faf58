// The desktop's clipboard: text offered to other programs, and the paste asked of the platform
// with its bound.
#include "console/codepage437.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/input.h"
#include "text/utf8.h"

namespace console {

namespace {

// A paste that has not come by then is given up: the field it was for goes on without it.
constexpr double pasteWaitSeconds = 0.5;

core::PasteRequest& paste() {
    return core::state().paste;
}

// The text as printUtf8 shows it, as well-formed UTF-8.
std::string asShown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = utf8CharAt(text, at);
        const bool control = c.valid && (c.codePoint < 32 || c.codePoint == 127);
        if (c.valid && (!control || c.codePoint == '\n'))
            shown.append(text.substr(at, c.length));
        else if (text[at] != '\0')
            appendUtf8(shown, codepage437ToUnicode(uint8_t(text[at])));
        at += c.length;
    }
    return shown;
}

} // namespace

void postPastedText(std::string_view text) {
    core::PasteRequest& p = paste();
    if (p.waiting && !p.answer && core::state().platform->steadySeconds() <= p.deadline)
        p.answer = std::string(text);
}

void copyText(std::string_view text) {
    core::state().platform->copyText(asShown(text));
}

void requestPaste() {
    Platform& platform = *core::state().platform;
    paste() = {true, platform.steadySeconds() + pasteWaitSeconds, std::nullopt};
    platform.requestPaste();
}

std::optional<std::string> pastedText() {
    if (!paste().waiting) return std::string();
    core::pump(0);
    core::PasteRequest& p = paste();
    if (!p.answer && core::state().platform->steadySeconds() <= p.deadline) return std::nullopt;
    std::string text = p.answer.value_or(std::string());
    p = {};
    return text;
}

} // namespace console
