// A fixed-cell bitmap font: 256 glyphs, one per byte of code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {

struct Font {
    int width = 0;  // cell width in pixels, at most 64
    int height = 0; // cell height in pixels
    // Glyph rows: rows[glyph * height + y], bit (width - 1 - x) set where pixel x is ink.
    std::vector<uint64_t> rows;
    uint64_t row(uint8_t glyph, int y) const { return rows[size_t(glyph) * height + y]; }
};

// Renders the 256 code page 437 characters of a FreeType-readable font file at a cell height.
// None when the file is missing, not a font, or gives no usable cell.
std::optional<Font> rasterizeFont(const std::string& path, int cellHeight);

// The built-in 8x16 font, rendered at build time.
const Font& builtinFont();

} // namespace console
