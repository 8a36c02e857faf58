// Renders a font file into the fixed cells the text grid uses, through FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "console/codepage437.h"
#include "console/font.h"

namespace console {

namespace {

struct FaceCloser {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FaceCloser() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// The cell width: the advance of a fixed-width face, else the widest printable ASCII glyph.
int cellWidthOf(FT_Face face) {
    int widest = 0;
    for (char32_t c = 32; c < 127; ++c) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        widest = std::max(widest, int((face->glyph->advance.x + 32) >> 6));
        if (FT_IS_FIXED_WIDTH(face)) break;
    }
    return widest;
}

void drawGlyph(FT_Face face, Font& font, int glyph, int baseline) {
    FT_UInt index = FT_Get_Char_Index(face, codepage437ToUnicode(uint8_t(glyph)));
    if (index == 0) return; // a glyph the font lacks stays a blank cell
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left;
    const int top = baseline - face->glyph->bitmap_top;
    const int pitch = std::abs(bitmap.pitch);
    for (unsigned by = 0; by < bitmap.rows; ++by) {
        const int y = top + int(by);
        if (y < 0 || y >= font.height) continue;
        const unsigned char* line = bitmap.buffer + size_t(by) * pitch;
        uint64_t& bits = font.rows[size_t(glyph) * font.height + y];
        for (unsigned bx = 0; bx < bitmap.width; ++bx) {
            const int x = left + int(bx);
            if (x < 0 || x >= font.width) continue;
            bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                           ? (line[bx >> 3] >> (7 - (bx & 7))) & 1
                           : line[bx] >= 128;
            if (ink) bits |= uint64_t(1) << (font.width - 1 - x);
        }
    }
}

} // namespace

std::optional<Font> rasterizeFont(const std::string& path, int cellHeight) {
    if (cellHeight < 1 || cellHeight > 256) return std::nullopt;
    FaceCloser ft;
    if (FT_Init_FreeType(&ft.library) != 0) return std::nullopt;
    if (FT_New_Face(ft.library, path.c_str(), 0, &ft.face) != 0) return std::nullopt;
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(cellHeight)) != 0) return std::nullopt;

    Font font;
    font.height = cellHeight;
    font.width = cellWidthOf(ft.face);
    if (font.width < 1 || font.width > 64) return std::nullopt;
    font.rows.assign(size_t(256) * cellHeight, 0);

    // Put the baseline where the face's ascent ends, scaled so ascent and descent fill the cell.
    const FT_Size_Metrics& m = ft.face->size->metrics;
    const double ascent = double(m.ascender) / 64.0, descent = -double(m.descender) / 64.0;
    int baseline = cellHeight;
    if (ascent + descent > 0) baseline = int(ascent * cellHeight / (ascent + descent) + 0.5);
    for (int glyph = 0; glyph < 256; ++glyph)
        drawGlyph(ft.face, font, glyph, baseline);
    return font;
}

} // namespace console
