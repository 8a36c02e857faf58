// The line editor's key table, its field and its wait for the release of '/'.
#include "filter/line_editor.h"

#include <optional>

#include "console/console.h"
#include "panels/text_cursor.h"
#include "text/utf8.h"

namespace {

constexpr int64_t slashCode = 47;
constexpr unsigned char pasteCode = 22; // Ctrl+V
constexpr int drainReads = 3333;

// The release of '/' that counts: a release event taken while the key is really up.
bool isSlashRelease(int64_t event) {
    return event == -slashCode && !console::keyDown(slashCode);
}

// Looks drainReads times whether '/' is held again (an auto-repeat, a second press); false as
// soon as it is. No typed key is read: those typed after the release wait for what comes next.
bool slashStaysUp() {
    for (int i = 0; i < drainReads; ++i)
        if (console::keyDown(slashCode)) return false;
    return true;
}

// The field while one call of editLine runs. The text is UTF-8, a character one cell or two (a
// wide one); the cursor stands before a character and moves over it as one, its screen column
// the cells of the characters before it.
struct Field {
    std::string& editBuffer;
    int64_t column;
    int64_t width;
    size_t at = 0;        // the characters before the cursor
    bool pasting = false; // Ctrl+V asked for the clipboard's text, which has not come yet
    size_t characters() const { return utf8Characters(editBuffer); }
    // Byte offset of character `character` (0-based); the text's size past its end.
    size_t offsetOf(size_t character) const {
        size_t offset = 0;
        for (; character > 0 && offset < editBuffer.size(); --character)
            offset += utf8CharAt(editBuffer, offset).length;
        return offset;
    }
    int64_t cursorColumn() const {
        return column + int64_t(utf8Cells(std::string_view(editBuffer).substr(0, offsetOf(at))));
    }
    // The cells of the character at the cursor, which its box covers; one after the text.
    int64_t cursorCells() const {
        const size_t offset = offsetOf(at);
        return offset < editBuffer.size() ? int64_t(cellsOf(utf8CharAt(editBuffer, offset))) : 1;
    }
    // Removes character `character`, when there is one.
    void erase(size_t character) {
        const size_t offset = offsetOf(character);
        if (offset < editBuffer.size())
            editBuffer.erase(offset, utf8CharAt(editBuffer, offset).length);
    }
    // Inserts one character at the cursor when it fits, keeping the field's last cell free for
    // the cursor after the text: the text takes at most width - 1 cells.
    // False when it does not fit.
    bool insert(std::string_view character) {
        const size_t cells = cellsOf(utf8CharAt(character, 0));
        if (int64_t(utf8Cells(editBuffer) + cells) > width - 1) return false;
        editBuffer.insert(offsetOf(at), character);
        ++at;
        return true;
    }
    // Inserts the first line of a pasted text at the cursor (line breaks before it skipped), as
    // far as it fits; control characters and bytes that form no character are left out.
    void paste(std::string_view text) {
        for (size_t i = text.find_first_not_of("\r\n"); i < text.size();) {
            const Utf8Char c = utf8CharAt(text, i);
            if (c.codePoint == '\n' || c.codePoint == '\r') return;
            const bool control = c.codePoint < 32 || (c.codePoint >= 127 && c.codePoint < 0xA0);
            if (c.valid && !control && !insert(text.substr(i, c.length))) return;
            i += c.length;
        }
    }
};

// A typed key that is exactly one printable character beyond ASCII, in UTF-8 (no C1 control).
bool isCharacterBeyondAscii(const std::string& key) {
    const Utf8Char c = utf8CharAt(key, 0);
    return c.valid && c.length == key.size() && c.length > 1 && c.codePoint >= 0xA0;
}

void applyExtendedKey(Field& f, unsigned char scanCode) {
    switch (scanCode) {
    case console::scan::Left:
        if (f.at > 0) --f.at;
        break;
    case console::scan::Right:
        // The cursor goes as far as the cell after the last character, which is in the field.
        if (f.at < f.characters()) ++f.at;
        break;
    case console::scan::Home:
        f.at = 0;
        break;
    case console::scan::End:
        f.at = f.characters();
        break;
    case console::scan::Del:
        // With the cursor after the last character there is nothing to delete.
        f.erase(f.at);
        break;
    default: // Insert, the function keys and the rest
        break;
    }
}

void applyKey(Field& f, const std::string& key) {
    const unsigned char code = static_cast<unsigned char>(key[0]);
    if (code == 0) {
        // A lone zero byte carries no scan code.
        if (key.size() > 1) applyExtendedKey(f, static_cast<unsigned char>(key[1]));
        return;
    }
    if (code == slashCode) return; // '/' only ends editing, through its release
    if (code == 27) {
        f.editBuffer.clear();
        f.at = 0;
        return;
    }
    if (code == 8) {
        if (f.at > 0) f.erase(--f.at);
        return;
    }
    if (code == pasteCode && key.size() == 1) {
        console::requestPaste();
        f.pasting = true;
        return;
    }
    if (code >= 32 && code <= 126) {
        f.insert(key.substr(0, 1));
        return;
    }
    if (isCharacterBeyondAscii(key)) {
        f.insert(key);
        return;
    }
    // Enter, Tab, every other control and any byte that is no whole character do nothing.
}

void redraw(int64_t row, const Field& f) {
    placeCursor(row, f.column, 0);
    console::print(std::string(size_t(f.width > 0 ? f.width : 0), ' '));
    placeCursor(row, f.column, 0);
    console::printUtf8(f.editBuffer);
    placeCursor(row, f.cursorColumn(), 1, f.cursorCells());
    console::display();
}

// Applies every key queued so far, in the order the keys came, up to the release of '/' (true)
// or the end of the queues (false). Nothing is polled away: keys typed faster than the field
// redraws wait in the queues, and the ones typed after the release stay there.
bool takeQueuedKeys(Field& f) {
    for (;;) {
        if (f.pasting) {
            // The keys after Ctrl+V wait for its text (or for its wait to end), in their order.
            const std::optional<std::string> text = console::pastedText();
            if (!text) return false;
            f.pasting = false;
            f.paste(*text);
        }
        const std::string key = console::readKeyBeforeNextEvent();
        if (!key.empty()) {
            applyKey(f, key);
            continue;
        }
        const int64_t event = console::keyHit();
        if (event == 0) return false;
        if (isSlashRelease(event)) return true;
    }
}

} // namespace

std::string editLine(std::string& editBuffer, int64_t row, int64_t column, int64_t width,
                     int64_t loopRate) {
    placeCursor(row, column, 1);
    Field f{editBuffer, column, width};
    for (;;) {
        while (!takeQueuedKeys(f)) {
            redraw(row, f);
            console::limitRate(30);
        }
        redraw(row, f);
        console::limitRate(loopRate);
        if (slashStaysUp()) return editBuffer;
        // '/' is held again: back to editing with the text and cursor as they were.
    }
}

void awaitSlashRelease() {
    do {
        // The key events up to the release of '/', which may already be queued; typed keys
        // stay queued for the field (the first letters of a fast typist come right after '/').
        for (;;) {
            // Up before the queue is found empty: its release, queued before that, was taken
            // before this call (looking in the other order would miss one that came between).
            const bool up = !console::keyDown(slashCode);
            const int64_t event = console::keyHit();
            if (isSlashRelease(event) || (event == 0 && up)) break;
        }
    } while (!slashStaysUp());
}
