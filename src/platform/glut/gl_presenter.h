// Presents pages in the window's OpenGL context: the page's palette indices and its palette go
// up as two textures and a shader looks every pixel's colour up. Without GLSL the page is
// turned into colours on the CPU instead.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/platform.h"

namespace console::glut {

// Where the page goes in a window: from the window's top-left corner, in pixels.
struct PagePlace {
    int x, y, width, height;
};
// The page scaled by the largest whole factor that fits the window, or, in a window smaller
// than the page, scaled down to fit with its aspect kept; centred.
PagePlace placePage(int windowWidth, int windowHeight, int pageWidth, int pageHeight);

class GlPresenter {
  public:
    // Needs the window's context to be current.
    void setUp();
    // Uploads a page; the palette only when it differs from the one already up.
    void upload(const Frame& frame);
    // Draws the last uploaded page in a window of the given size: at placePage's place, or
    // stretched over all of it (smoothed if asked).
    void draw(int windowWidth, int windowHeight, bool stretch, bool smooth);

  private:
    unsigned program_ = 0, smoothProgram_ = 0, pageTexture_ = 0, paletteTexture_ = 0;
    int pageSizeUniform_ = -1;
    int pageWidth_ = 0, pageHeight_ = 0;
    bool haveFrame_ = false;
    std::array<uint32_t, 256> uploadedPalette_{};
    bool havePalette_ = false;
    std::vector<uint32_t> rgba_;
};

} // namespace console::glut
