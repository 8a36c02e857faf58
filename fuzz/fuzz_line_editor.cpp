// The line editor fed arbitrary key streams, multi-byte keys included. After every drawn pass:
// the text is UTF-8 of printable characters other than '/' (ASCII, or U+00A0 and beyond) in at
// most width - 1 cells (a wide character takes two), and the cursor box stands in the field, no
// further right than just after the last character.
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "filter/line_editor.h"
#include "platform/headless/headless_platform.h"
#include "text/utf8.h"

namespace {

constexpr int fieldRow = 5, fieldColumn = 5, fieldWidth = 101;

bool textIsValid(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = utf8CharAt(text, at);
        const bool printable =
            c.length == 1 ? c.codePoint >= 32 && c.codePoint <= 126 : c.codePoint >= 0xA0;
        if (!c.valid || !printable || c.codePoint == '/') return false;
        at += c.length;
    }
    return utf8Cells(text) <= size_t(fieldWidth - 1);
}

// The column of the cell whose whole top pixel row is the cursor box's colour (9 or 7), or 0.
int cursorColumnIn(const console::RecordedFrame& frame) {
    const int y = (fieldRow - 1) * 16;
    for (int column = fieldColumn; column < fieldColumn + fieldWidth; ++column) {
        const int x0 = (column - 1) * 8;
        const uint8_t c = frame.indexAt(x0, y);
        if (c != 9 && c != 7) continue;
        bool whole = true;
        for (int x = x0; x < x0 + 8 && whole; ++x)
            whole = frame.indexAt(x, y) == c;
        for (int dy = 0; dy < 16 && whole; ++dy)
            whole = frame.indexAt(x0, y + dy) == c;
        if (whole) return column;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console::HeadlessPlatform platform(1920);
    console::bind(platform);
    const int32_t page = console::newPage(1216, 640);
    console::showPage(page);
    console::setColor(7, 4);
    std::string editBuffer;
    for (size_t i = 0; i < 20 && i < size; ++i) // some opening text, as a previous lookup leaves
        if (data[i] >= 'a' && data[i] <= 'z') editBuffer += char(data[i]);

    double at = 0.05;
    for (size_t i = 0; i + 1 < size; i += 2, at += 0.04) {
        const uint8_t kind = data[i], value = data[i + 1];
        if (kind % 4 == 0) {
            platform.tapExtendedAt(at, value, 0.01);
        } else if (kind % 4 == 1 && value >= 0x80) {
            // Two or three arbitrary bytes as one typed key: whole characters and broken ones.
            std::string key{char(value), char(kind), char(kind ^ value)};
            key.resize(kind & 0x80 ? 3 : 2);
            platform.pressAt(at, value, key);
            platform.releaseAt(at + 0.01, value);
        } else if (value == '/') {
            // '/' is never typed into the field; tapping it ends the editing (or, held, resumes
            // it).
            platform.pressAt(at, '/', "/");
            platform.releaseAt(at + (kind % 3 == 0 ? 0.5 : 0.01), '/');
        } else {
            platform.pressAt(at, value, std::string(1, char(value)));
            platform.releaseAt(at + 0.01, value);
        }
    }
    platform.pressAt(at + 0.1, '/', "/");
    platform.releaseAt(at + 0.15, '/');

    bool broken = false;
    platform.onPresent = [&](const console::RecordedFrame& frame) {
        if (!textIsValid(editBuffer)) broken = true;
        const int cursor = cursorColumnIn(frame);
        if (cursor == 0 || cursor > fieldColumn + int(utf8Cells(editBuffer)) ||
            cursor > fieldColumn + fieldWidth - 1)
            broken = true;
    };
    std::string result;
    try {
        result = editLine(editBuffer, fieldRow, fieldColumn, fieldWidth, 500);
    } catch (const console::ScriptEnded&) {
        std::abort(); // the closing '/' tap must end the editing
    }
    if (broken || result != editBuffer || !textIsValid(result)) std::abort();
    return 0;
}
