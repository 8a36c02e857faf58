// Text on pages: fonts, the print position, colours and print with its wrap and scroll rules.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/console_state.h"
#include "text/utf8.h"

namespace console {

extern const uint8_t builtinFontRows[256 * 16]; // generated at build time

const Font& builtinFont() {
    static const Font font = [] {
        Font f;
        f.width = 8;
        f.height = 16;
        f.rows.assign(builtinFontRows, builtinFontRows + 256 * 16);
        addPlaceholderGlyph(f);
        return f;
    }();
    return font;
}

namespace core {

const Font& fontOf(const Page& p) {
    const auto& fonts = state().fonts;
    if (p.font >= 1 && size_t(p.font) <= fonts.size()) return fonts[size_t(p.font) - 1];
    return builtinFont();
}

} // namespace core

using namespace core;

namespace {

void resetCells(Page& p) {
    const Font& f = fontOf(p);
    p.cellColumns = p.width / f.width;
    p.cellRows = p.height / f.height;
    p.cellMemory.assign(size_t(p.cellColumns * p.cellRows), 0);
}

void paintCell(Page& p, const Font& f, int64_t row, int64_t column, uint32_t glyph) {
    if (row < 1 || column < 1 || row > p.cellRows || column > p.cellColumns) return;
    const uint64_t key =
        glyph | uint64_t(p.foreground) << 32 | uint64_t(p.background) << 40 | uint64_t(1) << 48;
    uint64_t& memory = p.cellMemory[size_t((row - 1) * p.cellColumns + column - 1)];
    if (memory == key) return;
    memory = key;
    const int64_t x0 = (column - 1) * f.width, y0 = (row - 1) * f.height;
    bool changed = false;
    for (int y = 0; y < f.height; ++y) {
        const uint64_t bits = f.row(glyph, y);
        uint8_t* dst = &p.pixels[size_t((y0 + y) * p.width + x0)];
        for (int x = 0; x < f.width; ++x) {
            const uint8_t v = (bits >> (f.width - 1 - x)) & 1 ? p.foreground : p.background;
            changed |= dst[x] != v;
            dst[x] = v;
        }
    }
    if (changed) touchPixels(p, x0, y0, x0 + f.width - 1, y0 + f.height - 1);
}

// Moves the print position to column 1 of the next row, scrolling when it leaves the last row.
void newLine(Page& p, const Font& f) {
    p.column = 1;
    if (p.row < p.cellRows) {
        ++p.row;
        return;
    }
    p.row = std::max<int64_t>(p.cellRows, 1);
    const size_t shift = size_t(f.height * p.width);
    if (shift < p.pixels.size()) {
        std::memmove(p.pixels.data(), p.pixels.data() + shift, p.pixels.size() - shift);
        std::fill(p.pixels.end() - ptrdiff_t(shift), p.pixels.end(), p.background);
    } else {
        std::fill(p.pixels.begin(), p.pixels.end(), p.background);
    }
    const size_t cols = size_t(p.cellColumns);
    if (p.cellMemory.size() > cols) {
        std::memmove(p.cellMemory.data(), p.cellMemory.data() + cols,
                     (p.cellMemory.size() - cols) * sizeof(uint64_t));
        std::fill(p.cellMemory.end() - ptrdiff_t(cols), p.cellMemory.end(), 0);
    } else {
        forgetCells(p);
    }
    touchAllPixels(p);
}

} // namespace

int32_t loadFont(const std::string& path, int64_t cellHeight, std::string_view /*style*/,
                 int64_t cellWidth) {
    // Every face is laid out in fixed cells, so the monospace style is the only one there is.
    if (cellHeight < 1 || cellHeight > 256 || cellWidth < 0 || cellWidth > 64) return 0;
    auto font = rasterizeFont(path, int(cellHeight), int(cellWidth));
    if (!font) return 0;
    state().fonts.push_back(std::move(*font));
    return int32_t(state().fonts.size());
}

void setFont(int32_t font, int32_t handle) {
    Page* p = page(handle);
    if (!p || font < 0 || size_t(font) > state().fonts.size()) return;
    p->font = font;
    resetCells(*p);
}

int64_t fontWidth() {
    Page* p = drawTarget();
    return p ? fontOf(*p).width : 8;
}

int64_t fontHeight() {
    Page* p = drawTarget();
    return p ? fontOf(*p).height : 16;
}

void locate(int64_t row, int64_t column) {
    Page* p = drawTarget();
    if (!p) return;
    p->row = row;
    p->column = column;
}

int64_t cursorRow() {
    Page* p = drawTarget();
    return p ? p->row : 0;
}

int64_t cursorColumn() {
    Page* p = drawTarget();
    return p ? p->column : 0;
}

void setColor(int64_t foreground, int64_t background) {
    Page* p = drawTarget();
    if (!p) return;
    p->foreground = uint8_t(foreground);
    p->background = uint8_t(background);
}

void printControlCharsAsGlyphs(bool asGlyphs) {
    state().controlCharsAsGlyphs = asGlyphs;
}

namespace {

// One character of printed text: a byte, which may be a control character, or a character's
// glyph, over two cells for a wide character (its right half the glyph after).
struct PrintedCell {
    uint8_t byte;
    uint32_t glyph;
    bool isByte;
    bool wide = false;
};

// Prints cells with print's rules: text that does not fit the rest of the line starts on the
// next (unless at column 1); CR and LF end the line, BEL is skipped and TAB advances to the next
// multiple of 8, unless control characters are shown as glyphs.
template <typename Cells> void printCells(const Cells& cells, size_t cellCount, bool endLine) {
    Page* p = drawTarget();
    if (!p) return;
    const Font& f = fontOf(*p);
    const bool glyphsOnly = state().controlCharsAsGlyphs;
    if (cellCount > 0 && p->column != 1 && p->column - 1 + int64_t(cellCount) > p->cellColumns)
        newLine(*p, f);
    cells([&](const PrintedCell& cell) {
        const uint8_t c = cell.byte;
        if (cell.isByte && !glyphsOnly && (c == 13 || c == 10)) {
            newLine(*p, f);
            return;
        }
        if (cell.isByte && !glyphsOnly && c == 7) return;
        if (p->column > p->cellColumns) newLine(*p, f);
        // As in a terminal, a wide character the last cell cannot hold starts the next line.
        if (cell.wide && p->column == p->cellColumns && p->column > 1) newLine(*p, f);
        if (cell.isByte && !glyphsOnly && c == 9) {
            do
                paintCell(*p, f, p->row, p->column++, ' ');
            while ((p->column - 1) % 8 != 0 && p->column <= p->cellColumns);
            return;
        }
        paintCell(*p, f, p->row, p->column++, cell.glyph);
        if (cell.wide) paintCell(*p, f, p->row, p->column++, cell.glyph + 1);
    });
    if (endLine) newLine(*p, f);
}

// The page's own font, which may render further glyphs; none for the built-in font.
Font* fileFontOf(const Page& p) {
    auto& fonts = state().fonts;
    if (p.font >= 1 && size_t(p.font) <= fonts.size()) return &fonts[size_t(p.font) - 1];
    return nullptr;
}

} // namespace

void print(std::string_view text, bool endLine) {
    printCells(
        [&](auto&& paint) {
            for (unsigned char c : text)
                paint(PrintedCell{c, c, true});
        },
        text.size(), endLine);
}

void printUtf8(std::string_view text, bool endLine) {
    // Most entries are ASCII: their bytes are their characters (the browser prints 28 rows at
    // up to 509 passes a second).
    if (std::none_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        return print(text, endLine);
    Page* p = drawTarget();
    if (!p) return;
    Font* fileFont = fileFontOf(*p);
    printCells(
        [&](auto&& paint) {
            for (size_t at = 0; at < text.size();) {
                const Utf8Char ch = utf8CharAt(text, at);
                at += ch.length;
                if (!ch.valid || ch.codePoint < 0x80) {
                    const uint8_t byte = uint8_t(ch.codePoint);
                    paint(PrintedCell{byte, byte, true});
                    continue;
                }
                const uint32_t glyph = fileFont ? glyphForCharacter(*fileFont, ch.codePoint)
                                                : glyphForCharacter(builtinFont(), ch.codePoint);
                paint(PrintedCell{0, glyph, false, cellsOf(ch) == 2});
            }
        },
        utf8Cells(text), endLine);
}

} // namespace console
