// The Console: everything the program draws, reads, times, sounds and stores goes through here.
// It is a core of plain procedures over a few pages, fonts and queues; the window, OpenGL and
// audio live behind the narrow Platform interface (platform.h), chosen once with bind().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace console {

class Platform;

// Attaches the core to a platform and resets every page, font, queue and file of the core.
// Tests call it once per flow with a fresh headless platform.
void bind(Platform& platform);

// ---- Pages: 8-bit palette indices, each page with its own 256-entry palette (0xFFRRGGBB) ----
int32_t newPage(int64_t width, int64_t height); // filled with index 0, built-in 8x16 font
void showPage(int32_t page); // window takes the page's size; also the draw page and pixel source
void setDrawPage(int32_t page);
int32_t drawPage();
int32_t shownPage();
int64_t pageWidth(int32_t page);
int64_t pageHeight(int32_t page);
// Copies the inclusive rectangle (x1,y1)-(x2,y2) of src one to one onto dst at (0,0).
void copyRect(int32_t src, int32_t dst, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// Presents the shown page. Until its first call the window follows the shown page by itself.
void display();
bool displayCalled();
// Read-only view of a page's pixels and palette (tests, benchmarks, the platform).
const uint8_t* pagePixels(int32_t page);
const uint32_t* pagePalette(int32_t page);

// ---- Window ----
int32_t desktopWidth();
bool windowExists();
void setTitle(std::string_view title);
std::string title();
void setIcon(); // the program's own icon, embedded from assets/
void moveWindow(int64_t x, int64_t y);
void allowFullscreen(bool stretched, bool smooth); // Alt+Enter then toggles full screen

// ---- Text ----
// Loads a TrueType (or any FreeType-readable) font at a cell height; bytes map through code
// page 437. Returns a handle above 0, or 0 or less when the file cannot be used.
// With a cellWidth above 0 every glyph is fitted into cells that wide (a wider face is drawn
// smaller, a narrower one centred); otherwise the cells are as wide as the face's characters.
int32_t loadFont(const std::string& path, int64_t cellHeight, std::string_view style,
                 int64_t cellWidth = 0);
void setFont(int32_t font, int32_t page);
int64_t fontWidth();                      // cell width of the draw page's font
int64_t fontHeight();                     // cell height of the draw page's font
void locate(int64_t row, int64_t column); // 1-based text cell of the draw page
int64_t cursorRow();
int64_t cursorColumn();
void setColor(int64_t foreground, int64_t background);
void printControlCharsAsGlyphs(bool asGlyphs);
// Each byte paints its cell's background and its code page 437 glyph in the foreground.
// Text that does not fit the rest of the line starts on the next one (unless at column 1);
// endLine moves to column 1 of the next row; leaving the last row scrolls the page up a row.
void print(std::string_view text, bool endLine = false);
// Like print, but each well-formed UTF-8 character takes one cell, two for an East Asian wide
// one (as in a terminal), and shows the font's glyph for it (its code page 437 glyph where it has
// one, else the font file's glyph, else a placeholder box as wide as the character); bytes that
// form no character are printed as print prints them.
void printUtf8(std::string_view text, bool endLine = false);

// ---- Pixels and palette ----
void setPixel(int64_t x, int64_t y, int64_t colour);
void drawBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t colour); // outline
int64_t pixelColour(int64_t x, int64_t y); // of the shown page; -1 off the page
// Replaces every pixel of the draw page inside the inclusive rectangle by table[pixel], a whole
// row at a time (panel shadows); the part off the page is left alone.
void remapRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const uint8_t (&table)[256]);
void setPaletteColour(int64_t index, uint32_t colour); // draw page
uint32_t paletteColour(int64_t index);                 // shown page
uint32_t rgb(int64_t r, int64_t g, int64_t b);         // components clamped to 0..255
int red(uint32_t colour);
int green(uint32_t colour);
int blue(uint32_t colour);

// ---- Keys and mouse ----
// Key events: +code on press, -code on release, 0 when none (8191 kept, oldest dropped).
// Codes: characters as ASCII (beyond ASCII their code point), other keys scan code x 256.
int64_t keyHit();
bool keyDown(int64_t code);
// Typed keys: one byte, a zero byte and the scan code, or one character beyond ASCII in UTF-8;
// "" when none (8191 kept, newer dropped: a fast typist's keys all wait their turn).
std::string readKey();
// The next typed key only when it came before the next key event not yet taken with keyHit,
// else "": a reader that takes both queues this way sees every key in the order it came.
std::string readKeyBeforeNextEvent();
void clearKeys(); // empties both key queues
bool nextMouseEvent();

// Scan codes of the extended keys as readKey delivers them (second byte).
namespace scan {
inline constexpr int F2 = 60, F3 = 61, Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77,
                     End = 79, Down = 80, PgDn = 81, Insert = 82, Del = 83;
// Ctrl+Shift+C, which X types as Ctrl+C's byte 3: the C key's PC scan code, as an extended key.
inline constexpr int CtrlShiftC = 46;
} // namespace scan

// ---- Clipboard ----
// Offers the text to other programs as the desktop's clipboard and primary selection, for as long
// as the program runs or until another program takes them. The text is taken as printUtf8 shows
// it: a well-formed UTF-8 character stands for itself, and every other byte, and every control
// character but the line feed, for the character of its code page 437 glyph (a zero byte for
// nothing).
void copyText(std::string_view text);
// Asks for the clipboard's text, or the primary selection's when the clipboard holds none; the
// answer comes through pastedText. An earlier request still waiting is forgotten.
void requestPaste();
// The answer to the paste asked for: nullopt while it may still come; then, once, the text as
// UTF-8 ("" when there was none, or when none came within half a second of the request). With no
// paste asked for it is "" at once.
std::optional<std::string> pastedText();

// ---- Time ----
void limitRate(int64_t passesPerSecond); // at most that many passes a second
void pause(double seconds);
void waitForKeyPress(); // the next key press; keys already queued do not end the wait
// The same wait, calling `meanwhile` a few times a second while it lasts (work the program
// looks after while it waits, such as a worker that has finished).
void waitForKeyPress(const std::function<void()>& meanwhile);
double secondsSinceMidnight(); // local wall clock
struct LocalDateTime {
    int year, month, day, hour, minute, second;
};
LocalDateTime localDateTime();
double steadySeconds(); // a steady clock that never steps back
[[noreturn]] void quit();

// Thrown out of the console's waits when the program has to end: Q (quit), the window's close
// button, a signal that asks the program to stop, or the window system going away. It unwinds
// everything between the wait and main, so whatever was started on the way (an index build and
// its temporary file, a scan's threads) is stopped and undone before main ends the process.
struct ProgramEnding {
    enum class Why { quit, windowClosed, signal, connectionLost };
    Why why = Why::quit;
    int signal = 0; // the signal's number, for Why::signal
};

// ---- Tones ----
// Music macro notation (O, L, V, T, notes A-G with - flat and + or # sharp, < and >, P/R rests).
// Returns when the tones have played.
void playTones(std::string_view tones);

// ---- Files ----
// Handles are above 0; 0 means the file could not be opened.
using File = int32_t;
bool fileExists(const std::string& path); // a file, not a directory
File openBinary(const std::string& path); // read and write; a missing file is created empty
File openRecords(const std::string& path, int64_t recordLength); // read-only records
int64_t fileLength(File file);
bool readLine(File file, std::string& line); // to LF, one trailing CR cut; false at the end
bool atEnd(File file);
// True once a read or a write of the file has failed; a failed read also counts as the end.
bool fileFailed(File file);
bool writeBytes(File file, std::string_view bytes); // false on a write error
// Reads record n (1-based) into out (recordLength bytes); bytes past the end read as 0.
void readRecord(File file, int64_t n, char* out);
bool closeFile(File file); // false when buffered data could not be written
std::string currentDirectory();
std::string installedFont();       // the font file installed with the program; "" when none
std::string systemMonospaceFont(); // a fixed-width font file of the system; "" when none

} // namespace console
