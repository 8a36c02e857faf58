// Renders a font file into the fixed cells the text grid uses, through FreeType. The face stays
// open with the font, so characters beyond code page 437 get their glyphs when first printed.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "console/codepage437.h"
#include "console/font.h"
#include "fileio/posix_file.h"
#include "fileio/regular_file.h"
#include "text/wide_characters.h"

namespace console {

struct GlyphSource {
    std::vector<FT_Byte> file; // the font file's bytes, which the face reads from
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int baseline = 0; // pixel row of the baseline in the cell
    int left = 0;     // pixel columns left free before each glyph (a face narrower than its cell)
    GlyphSource() = default;
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;
    ~GlyphSource() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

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

// Draws the face's glyph with this index into glyph slot `glyph` of the font; over `cells` cells
// (a wide character's two), each further cell's part into the slot after.
void drawGlyph(const GlyphSource& source, Font& font, uint32_t glyph, FT_UInt index,
               int cells = 1) {
    FT_Face face = source.face;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // A face narrower than its cells is centred in all of them together.
    const int left = source.left * cells + face->glyph->bitmap_left;
    const int top = source.baseline - face->glyph->bitmap_top;
    const int pitch = std::abs(bitmap.pitch);
    for (unsigned by = 0; by < bitmap.rows; ++by) {
        const int y = top + int(by);
        if (y < 0 || y >= font.height) continue;
        const unsigned char* line = bitmap.buffer + size_t(by) * pitch;
        for (unsigned bx = 0; bx < bitmap.width; ++bx) {
            const int x = left + int(bx);
            if (x < 0 || x >= font.width * cells) continue;
            bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                           ? (line[bx >> 3] >> (7 - (bx & 7))) & 1
                           : line[bx] >= 128;
            const uint32_t slot = glyph + uint32_t(x / font.width);
            const int column = x % font.width;
            if (ink)
                font.rows[size_t(slot) * font.height + y] |= uint64_t(1)
                                                             << (font.width - 1 - column);
        }
    }
}

// Larger than any font of text cells: such a file is no font of ours.
constexpr off_t largestFontFile = off_t(64) << 20;

// The font file's bytes, read the way every file is (a FIFO of that name is refused, not
// waited on); false when it cannot be had.
bool readFontFile(const std::string& path, std::vector<FT_Byte>& bytes) {
    std::string why;
    const FileDescriptor fd = openRegularFile(path, why);
    struct stat st;
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || st.st_size <= 0 ||
        st.st_size > largestFontFile)
        return false;
    bytes.resize(size_t(st.st_size));
    return readFully(fd.get(), reinterpret_cast<char*>(bytes.data()), bytes.size(), 0) ==
           int64_t(bytes.size());
}

} // namespace

void addPlaceholderGlyph(Font& font) {
    // A hollow box a pixel in from the sides and an eighth of the cell from top and bottom; the
    // wide one the same over two cells.
    const int w = font.width, h = font.height;
    font.rows.resize(size_t(widePlaceholderGlyph + 2) * h, 0);
    const int top = h / 8, bottom = h - 1 - h / 8;
    const int left = w > 2 ? 1 : 0;
    const auto box = [&](uint32_t glyph, int cells) {
        const int right = w * cells > 2 ? w * cells - 2 : w * cells - 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                if (y != top && y != bottom && x != left && x != right) continue;
                font.rows[size_t(glyph + uint32_t(x / w)) * h + y] |= uint64_t(1)
                                                                      << (w - 1 - x % w);
            }
    };
    box(placeholderGlyph, 1);
    box(widePlaceholderGlyph, 2);
}

std::optional<Font> rasterizeFont(const std::string& path, int cellHeight, int cellWidth) {
    if (cellHeight < 1 || cellHeight > 256 || cellWidth < 0 || cellWidth > 64) return std::nullopt;
    auto source = std::make_shared<GlyphSource>();
    if (FT_Init_FreeType(&source->library) != 0) return std::nullopt;
    if (!readFontFile(path, source->file) ||
        FT_New_Memory_Face(source->library, source->file.data(), FT_Long(source->file.size()), 0,
                           &source->face) != 0)
        return std::nullopt;
    FT_Face face = source->face;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(cellHeight)) != 0) return std::nullopt;

    Font font;
    font.height = cellHeight;
    font.width = cellWidthOf(face);
    if (cellWidth > 0) {
        // A face too wide for the cell is drawn at the largest size whose characters fit.
        for (int size = cellHeight - 1; font.width > cellWidth && size > 0; --size) {
            if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) return std::nullopt;
            font.width = cellWidthOf(face);
        }
        if (font.width < 1 || font.width > cellWidth) return std::nullopt;
        source->left = (cellWidth - font.width) / 2;
        font.width = cellWidth;
    }
    if (font.width < 1 || font.width > 64) return std::nullopt;
    font.rows.assign(size_t(256) * cellHeight, 0);

    // Put the baseline where the face's ascent ends, scaled so ascent and descent fill the cell.
    const FT_Size_Metrics& m = face->size->metrics;
    const double ascent = double(m.ascender) / 64.0, descent = -double(m.descender) / 64.0;
    source->baseline = cellHeight;
    if (ascent + descent > 0)
        source->baseline = int(ascent * cellHeight / (ascent + descent) + 0.5);
    for (int glyph = 0; glyph < 256; ++glyph) {
        const FT_UInt index = FT_Get_Char_Index(face, codepage437ToUnicode(uint8_t(glyph)));
        if (index != 0) drawGlyph(*source, font, uint32_t(glyph), index); // else a blank cell
    }
    addPlaceholderGlyph(font);
    font.source = std::move(source);
    return font;
}

uint32_t glyphForCharacter(const Font& font, char32_t codePoint) {
    const bool wide = isWideCharacter(codePoint);
    if (!wide)
        if (const auto byte = unicodeToCodepage437(codePoint)) return *byte;
    const auto known = font.more.find(codePoint);
    if (known != font.more.end()) return known->second;
    return wide ? widePlaceholderGlyph : placeholderGlyph;
}

uint32_t glyphForCharacter(Font& font, char32_t codePoint) {
    const bool wide = isWideCharacter(codePoint);
    if (!wide)
        if (const auto byte = unicodeToCodepage437(codePoint)) return *byte;
    if (const auto known = font.more.find(codePoint); known != font.more.end())
        return known->second;
    uint32_t glyph = wide ? widePlaceholderGlyph : placeholderGlyph;
    const FT_UInt index = font.source ? FT_Get_Char_Index(font.source->face, codePoint) : 0;
    if (index != 0) {
        const int cells = wide ? 2 : 1;
        glyph = font.glyphCount();
        font.rows.resize(font.rows.size() + size_t(font.height) * size_t(cells), 0);
        drawGlyph(*font.source, font, glyph, index, cells);
    }
    font.more.emplace(codePoint, glyph);
    return glyph;
}

} // namespace console
