// Pages of palette indices: creation, the shown and draw pages, copies, pixels and palettes.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/console_state.h"

namespace console {

namespace core {

namespace {
// Pages hold palette indices, and drawing changes them in memory without touching the window. Each
// change raises a version number and, for pixels, grows the page's dirty rectangle;
// presentIfChanged compares those with what it last sent and hands the platform a frame when they
// differ. Page handles count from 1, with 0 meaning no page. The calls share the one bound
// console, so bind must come before the rest.
std::unique_ptr<Console> bound; // the console the facade's calls go to
} // namespace

Console& state() {
    return *bound;
}

// Handle 1 is pages[0]. Callers rely on the null result for 0, negative or too large handles.
Page* page(int32_t handle) {
    auto& pages = state().pages;
    if (handle < 1 || size_t(handle) > pages.size()) return nullptr;
    return pages[size_t(handle) - 1].get();
}

Page* drawTarget() {
    return page(state().drawPage);
}

// Grows the dirty rectangle to the union of its old area and the new one, clipped to the page. A
// rectangle with dirtyX1 greater than dirtyX2 counts as empty and is replaced, since a union with
// its placeholder corners would pull in pixel (0, 0).
void touchPixels(Page& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    p.pixelVersion = ++state().versionCounter;
    x1 = std::max<int64_t>(x1, 0), y1 = std::max<int64_t>(y1, 0);
    x2 = std::min(x2, p.width - 1), y2 = std::min(y2, p.height - 1);
    if (p.dirtyX1 > p.dirtyX2) {
        p.dirtyX1 = x1, p.dirtyY1 = y1, p.dirtyX2 = x2, p.dirtyY2 = y2;
        return;
    }
    p.dirtyX1 = std::min(p.dirtyX1, x1), p.dirtyY1 = std::min(p.dirtyY1, y1);
    p.dirtyX2 = std::max(p.dirtyX2, x2), p.dirtyY2 = std::max(p.dirtyY2, y2);
}

void touchAllPixels(Page& p) {
    touchPixels(p, 0, 0, p.width - 1, p.height - 1);
}

void forgetCells(Page& p) {
    std::fill(p.cellMemory.begin(), p.cellMemory.end(), 0);
}

// Zeroes the memory of each character cell the pixel rectangle touches, even partly. With a font 8
// pixels wide, x from 7 to 8 covers columns 0 and 1. Pixels right of or below the last full cell
// belong to no cell, hence the upper limits.
void forgetCellsIn(Page& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (p.cellMemory.empty()) return;
    const Font& f = fontOf(p);
    const int64_t c1 = std::max<int64_t>(0, x1 / f.width);
    const int64_t c2 = std::min<int64_t>(p.cellColumns - 1, x2 / f.width);
    const int64_t r1 = std::max<int64_t>(0, y1 / f.height);
    const int64_t r2 = std::min<int64_t>(p.cellRows - 1, y2 / f.height);
    for (int64_t r = r1; r <= r2; ++r)
        for (int64_t c = c1; c <= c2; ++c)
            p.cellMemory[size_t(r * p.cellColumns + c)] = 0;
}

namespace {

// Whether the page's changed rectangle and its palette still hold what was presented.
bool sameAsPresented(const Console& s, const Page& p) {
    // Comparing the dirty rectangle is enough, because pixels outside it have not changed since
    // the last present. After a palette change alone the rectangle is empty and the loop runs zero
    // times.
    for (int64_t y = p.dirtyY1; y <= p.dirtyY2; ++y) {
        const size_t at = size_t(y * p.width + p.dirtyX1);
        if (std::memcmp(&p.pixels[at], &s.presentedCopy[at], size_t(p.dirtyX2 - p.dirtyX1 + 1)))
            return false;
    }
    return p.palette == s.presentedColours;
}

// Brings the presented copy up to the page after a present, or gives it up when keeping it
// would cost a copy of a large part of the page every frame.
void keepPresentedCopy(Console& s, const Page& p, bool samePage) {
    const int64_t area =
        p.dirtyX1 > p.dirtyX2 ? 0 : (p.dirtyX2 - p.dirtyX1 + 1) * (p.dirtyY2 - p.dirtyY1 + 1);
    // At most a quarter of the page counts as small: on a 640 by 480 page that is 76800 pixels.
    const bool small = area * 4 <= p.width * p.height;
    if (!small) {
        s.presentedCopyValid = false;
    } else if (samePage && s.presentedCopyValid) {
        for (int64_t y = p.dirtyY1; y <= p.dirtyY2; ++y) {
            const size_t at = size_t(y * p.width + p.dirtyX1);
            std::memcpy(&s.presentedCopy[at], &p.pixels[at], size_t(p.dirtyX2 - p.dirtyX1 + 1));
        }
    } else {
        // The old copy belongs to another page or was given up, so patching the dirty rectangle
        // would leave stale pixels around it.
        s.presentedCopy = p.pixels;
        s.presentedCopyValid = true;
    }
    s.presentedColours = p.palette;
}

} // namespace

void presentIfChanged() {
    Console& s = state();
    Page* shown = page(s.shownPage);
    if (!shown || !s.platform) return;
    const bool samePage = s.presentedPage == s.shownPage;
    // Versions come from one counter shared by the pages, but they say nothing about which page is
    // in the window, so the handle is compared too.
    if (samePage && s.presentedPixels == shown->pixelVersion &&
        s.presentedPalette == shown->paletteVersion)
        return;
    // Drawn over and back again since the last frame: the window already shows it.
    const bool unchanged = samePage && s.presentedCopyValid && sameAsPresented(s, *shown);
    if (!unchanged) {
        s.platform->present(Frame{shown->pixels.data(), shown->palette.data(), int(shown->width),
                                  int(shown->height)});
        keepPresentedCopy(s, *shown, samePage);
    }
    // Recorded even when the frame was skipped; otherwise the next call would compare the same
    // pixels again. The dirty rectangle then restarts as empty.
    s.presentedPage = s.shownPage;
    s.presentedPixels = shown->pixelVersion;
    s.presentedPalette = shown->paletteVersion;
    shown->dirtyX1 = 0, shown->dirtyY1 = 0, shown->dirtyX2 = -1, shown->dirtyY2 = -1;
}

} // namespace core

using namespace core;

namespace {

// The sixteen classic colours, then a grey ramp and black: what a page starts with.
std::array<uint32_t, 256> defaultPalette() {
    static const uint32_t classic[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    std::array<uint32_t, 256> palette{};
    // Entry 16 is black, entry 17 is 0x111111 and entry 31 reaches 15 * 17 = 255, which is white.
    // Multiplying by 0x010101 repeats the grey level in red, green and blue.
    for (int i = 0; i < 256; ++i) {
        uint32_t c = 0;
        if (i < 16)
            c = classic[i];
        else if (i < 32)
            c = uint32_t((i - 16) * 17) * 0x010101u;
        palette[size_t(i)] = 0xFF000000u | c;
    }
    return palette;
}

bool inPage(const Page& p, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < p.width && y < p.height;
}

} // namespace

void bind(Platform& platform) {
    // The old console (its pages, queues and open files) goes before the new one starts.
    bound.reset();
    bound = std::make_unique<Console>(platform);
}

// Returns 0 for a refused size. The first page made also becomes the draw page, so drawing works
// before showPage is called.
int32_t newPage(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
    auto p = std::make_unique<Page>();
    p->width = width;
    p->height = height;
    p->pixels.assign(size_t(width * height), 0);
    p->palette = defaultPalette();
    // Room for text cells of 8 by 16 pixels, rounded down: a page 100 pixels wide gets 12 columns
    // and 4 pixels left over.
    p->cellColumns = width / 8;
    p->cellRows = height / 16;
    p->cellMemory.assign(size_t(p->cellColumns * p->cellRows), 0);
    touchAllPixels(*p);
    p->paletteVersion = p->pixelVersion;
    state().pages.push_back(std::move(p));
    int32_t handle = int32_t(state().pages.size());
    if (state().drawPage == 0) state().drawPage = handle;
    return handle;
}

void showPage(int32_t handle) {
    Page* p = page(handle);
    if (!p) return;
    Console& s = state();
    s.shownPage = handle;
    s.drawPage = handle;
    s.windowOpen = true;
    s.platform->openWindow(int(p->width), int(p->height));
    // Once the program has called display, showing a page no longer presents it here; the new page
    // waits for a later present.
    if (!s.displayCalled) presentIfChanged();
}

void setDrawPage(int32_t handle) {
    if (page(handle)) state().drawPage = handle;
}

int32_t drawPage() {
    return state().drawPage;
}
int32_t shownPage() {
    return state().shownPage;
}

int64_t pageWidth(int32_t handle) {
    Page* p = page(handle);
    return p ? p->width : 0;
}

int64_t pageHeight(int32_t handle) {
    Page* p = page(handle);
    return p ? p->height : 0;
}

// The target position is fixed at the top-left corner, and the rectangle describes the source. For
// x1 = -10 and x2 = 20 the source starts at 0, dx is 10 and up to 21 columns land from target
// column 10 on.
void copyRect(int32_t src, int32_t dst, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    Page* from = page(src);
    Page* to = page(dst);
    if (!from || !to) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the part inside the source lands, at its own offset from (x1, y1) on the target.
    const int64_t sx1 = std::max<int64_t>(x1, 0), sy1 = std::max<int64_t>(y1, 0);
    const int64_t sx2 = std::min(x2, from->width - 1), sy2 = std::min(y2, from->height - 1);
    const int64_t dx = sx1 - x1, dy = sy1 - y1;
    const int64_t w = std::min(sx2 - sx1 + 1, to->width - dx);
    const int64_t h = std::min(sy2 - sy1 + 1, to->height - dy);
    if (w <= 0 || h <= 0) return;
    for (int64_t row = 0; row < h; ++row)
        std::memmove(&to->pixels[size_t((dy + row) * to->width + dx)],
                     &from->pixels[size_t((sy1 + row) * from->width + sx1)], size_t(w));
    forgetCellsIn(*to, dx, dy, dx + w - 1, dy + h - 1);
    touchPixels(*to, dx, dy, dx + w - 1, dy + h - 1);
}

void display() {
    state().displayCalled = true;
    presentIfChanged();
    pump(0);
}

bool displayCalled() {
    return state().displayCalled;
}

const uint8_t* pagePixels(int32_t handle) {
    Page* p = page(handle);
    return p ? p->pixels.data() : nullptr;
}

const uint32_t* pagePalette(int32_t handle) {
    Page* p = page(handle);
    return p ? p->palette.data() : nullptr;
}

// Draws on the draw page, while pixelColour reads the shown one. The colour keeps its low 8 bits,
// so 256 becomes 0. Writing the value already there returns early and causes no new frame.
void setPixel(int64_t x, int64_t y, int64_t colour) {
    Page* p = drawTarget();
    if (!p || !inPage(*p, x, y)) return;
    uint8_t& px = p->pixels[size_t(y * p->width + x)];
    if (px == uint8_t(colour)) return;
    px = uint8_t(colour);
    forgetCellsIn(*p, x, y, x, y);
    touchPixels(*p, x, y, x, y);
}

void drawBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int64_t x = x1; x <= x2; ++x) {
        setPixel(x, y1, colour);
        setPixel(x, y2, colour);
    }
    // Starts and ends one row inside, as the horizontal edges already drew the corners. Clipping
    // is left to setPixel.
    for (int64_t y = y1 + 1; y < y2; ++y) {
        setPixel(x1, y, colour);
        setPixel(x2, y, colour);
    }
}

void remapRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const uint8_t (&table)[256]) {
    Page* p = drawTarget();
    if (!p) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max<int64_t>(x1, 0), y1 = std::max<int64_t>(y1, 0);
    x2 = std::min(x2, p->width - 1), y2 = std::min(y2, p->height - 1);
    if (x1 > x2 || y1 > y2) return;
    // A table that alters none of the pixels leaves the versions and the cell memory untouched.
    bool changed = false;
    for (int64_t y = y1; y <= y2; ++y) {
        uint8_t* px = &p->pixels[size_t(y * p->width)];
        for (int64_t x = x1; x <= x2; ++x) {
            uint8_t mapped = table[px[x]];
            changed |= mapped != px[x];
            px[x] = mapped;
        }
    }
    if (!changed) return;
    forgetCellsIn(*p, x1, y1, x2, y2);
    touchPixels(*p, x1, y1, x2, y2);
}

int64_t pixelColour(int64_t x, int64_t y) {
    Page* p = page(state().shownPage);
    if (!p || !inPage(*p, x, y)) return -1;
    return p->pixels[size_t(y * p->width + x)];
}

// Changes the draw page's palette, whereas paletteColour reads the shown page's. Alpha is forced
// to 0xFF before the comparison, so a colour given without alpha still matches its stored form.
void setPaletteColour(int64_t index, uint32_t colour) {
    Page* p = drawTarget();
    if (!p || index < 0 || index > 255) return;
    colour |= 0xFF000000u;
    if (p->palette[size_t(index)] == colour) return;
    p->palette[size_t(index)] = colour;
    p->paletteVersion = ++state().versionCounter;
}

uint32_t paletteColour(int64_t index) {
    Page* p = page(state().shownPage);
    if (!p || index < 0 || index > 255) return 0;
    return p->palette[size_t(index)];
}

// Components are clamped, not wrapped: rgb(300, -5, 16) gives 0xFFFF0010.
uint32_t rgb(int64_t r, int64_t g, int64_t b) {
    auto clamp = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 255)); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

int red(uint32_t colour) {
    return int(colour >> 16 & 0xFF);
}
int green(uint32_t colour) {
    return int(colour >> 8 & 0xFF);
}
int blue(uint32_t colour) {
    return int(colour & 0xFF);
}

} // namespace console
