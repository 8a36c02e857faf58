// Drawing a message panel and holding it until a key is pressed.
#include "browse/panels/message_panel.h"

#include <algorithm>

#include "browse/panels/panel_text.h"
#include "console/console.h"
#include "panels/panels.h"

namespace {

// Inside the browser's panel, in the colours of the filter panel.
constexpr int64_t top = 14, left = 12, right = 117;
constexpr int64_t background = 4, text = 7, titleColour = 15;

} // namespace

void showMessagePanel(const std::string& title, const std::vector<std::string>& lines) {
    const int64_t bottom = top + 2 + int64_t(lines.size()) + 1;
    castPanelShadow(top, left, bottom, right);
    drawRaisedFrame(top, left, bottom, right, background);
    console::locate(top, left + 2);
    console::setColor(titleColour, background);
    console::print(fitted("[ " + title + " ]", size_t(right - left - 3)));
    const size_t width = size_t(right - left - 3);
    for (size_t i = 0; i < lines.size(); ++i) {
        console::locate(top + 2 + int64_t(i), left + 2);
        console::setColor(text, background);
        console::printUtf8(fitted(lines[i], width));
    }
    console::display();
    console::waitForKeyPress();
}
