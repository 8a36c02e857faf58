// A fixed-cell bitmap font: the 256 glyphs of code page 437, a placeholder for characters the font
// has no glyph for, and, for a font file, the glyphs of further characters as they are needed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace console {

struct GlyphSource; // the font file a font renders further glyphs from

struct Font {
    int width = 0;  // cell width in pixels, at most 64
    int height = 0; // cell height in pixels
    // Glyph rows: rows[glyph * height + y], bit (width - 1 - x) set where pixel x is ink.
    // Glyphs 0-255 are the code page 437 bytes, then the placeholders, then further characters.
    // A wide character's glyph takes two slots: its left half, then its right half.
    std::vector<uint64_t> rows;
    std::shared_ptr<GlyphSource> source;         // none for the built-in font
    std::unordered_map<char32_t, uint32_t> more; // glyphs rendered for further characters
    uint64_t row(uint32_t glyph, int y) const { return rows[size_t(glyph) * height + y]; }
    uint32_t glyphCount() const { return height > 0 ? uint32_t(rows.size() / height) : 0; }
};

// The glyph drawn for a character the font cannot show: a box inside the cell.
inline constexpr uint32_t placeholderGlyph = 256;
// The same for a wide character: a box over two cells, its left half (its right half follows).
inline constexpr uint32_t widePlaceholderGlyph = 257;
// Appends the placeholders' rows to a font of exactly the 256 code page 437 glyphs.
void addPlaceholderGlyph(Font& font);

// Renders the 256 code page 437 characters of a FreeType-readable font file at a cell height.
// None when the file is missing, not a font, or gives no usable cell. A cellWidth above 0 fits
// the face into cells of that width: drawn smaller when its characters are wider, centred when
// they are narrower.
std::optional<Font> rasterizeFont(const std::string& path, int cellHeight, int cellWidth = 0);

// The glyph that shows a character (code point of U+0080 and above): its code page 437 glyph
// where it has one, else the font file's own glyph (rendered on first use), else the placeholder.
// For a wide character (text/wide_characters.h) it is the left half of a glyph drawn over two
// cells, the right half the next glyph: the font's glyph, or the wide placeholder.
uint32_t glyphForCharacter(Font& font, char32_t codePoint);
uint32_t glyphForCharacter(const Font& font, char32_t codePoint); // no rendering: built-in fonts

// The built-in 8x16 font, rendered at build time.
const Font& builtinFont();

} // namespace console
