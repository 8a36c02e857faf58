// How a platform hands keys and mouse events to the console core.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// A key event: +code when pressed (also for each auto-repeat), -code when released.
// Keeps the held-key state for keyDown and counts presses for waitForKeyPress.
void postKeyEvent(int64_t code);
// A typed key: one byte, a zero byte followed by a scan code, or one character beyond ASCII
// as its UTF-8 bytes (its key event code is then its code point).
void postTypedKey(std::string_view bytes);
void postMouseEvent();
// The clipboard's text the platform was asked for (Platform::requestPaste); "" when it held none.
void postPastedText(std::string_view text);

} // namespace console
