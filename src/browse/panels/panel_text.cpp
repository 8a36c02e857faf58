// Cutting a line of text to the width of a panel.
#include "browse/panels/panel_text.h"

#include "text/utf8.h"

std::string fitted(std::string_view text, size_t cells) {
    if (utf8Cells(text) <= cells) return std::string(text);
    if (cells <= 3) return std::string(cells, '.');
    // Drop whole characters from the front until the rest fits behind the dots.
    size_t at = 0;
    while (at < text.size() && utf8Cells(text.substr(at)) > cells - 3)
        at += utf8CharAt(text, at).length;
    return "..." + std::string(text.substr(at));
}
