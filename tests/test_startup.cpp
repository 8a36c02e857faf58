// Start-up: geometry choice, pages and window, font lookup, title and palette.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/geometry.h"
#include "shell/main_loop.h"
#include "shell/palette.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// The defaulted equality compares all three channels, so one EXPECT_EQ checks a whole colour.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Reads the palette of whichever page is shown, so it gives the program's colours only once
// start-up has shown the screen page.
Rgb entry(int i) {
    const uint32_t c = console::pagePalette(console::shownPage())[i];
    return {console::red(c), console::green(c), console::blue(c)};
}

// Runs start-up on a fresh headless platform with the working directory set to `dir`.
class StartUpIn {
  public:
    // The order matters: the old directory is saved before it is left, and both the new directory
    // and the platform are in place before startUp() runs, since it looks for the font file in the
    // working directory.
    StartUpIn(console::HeadlessPlatform& p, const fs::path& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
        console::bind(p);
        program = startUp();
    }
    // Puts the process-wide working directory back, so that a later test or loop pass does not
    // start inside a directory that has been removed.
    ~StartUpIn() { fs::current_path(saved_); }

    ProgramState program;

  private:
    fs::path saved_;
};

// The process id keeps test programs running side by side apart. Clearing first means a repeated
// name, as in the font test's loop, starts empty again; remove_all accepts a path that does not
// exist.
fs::path freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("tarvolique-startup-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(Geometry, ChosenByDesktopWidthAlone) {
    struct Case {
        int32_t desktop;
        int64_t pageWidth, pageHeight, cellWidth, cellHeight;
        const char* fontFile;
        int64_t fontHeight;
    };
    // The middle rows sit one pixel apart and pin the switch to exactly 2560. Both layouts hold
    // the same text grid: 1216 / 8 and 2432 / 16 are 152 columns, 640 / 16 and 1280 / 32 are 40
    // rows.
    const Case cases[] = {
        {800, 1216, 640, 8, 16, "MxPlus_ToshibaTxL2_8x16.ttf", 16},
        {2559, 1216, 640, 8, 16, "MxPlus_ToshibaTxL2_8x16.ttf", 16},
        {2560, 2432, 1280, 16, 32, "Px437_Cordata_PPC-400.ttf", 32},
        {7680, 2432, 1280, 16, 32, "Px437_Cordata_PPC-400.ttf", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const DisplayChoice d = chooseDisplay(c.desktop);
        EXPECT_EQ(d.geometry.pageWidth, c.pageWidth);
        EXPECT_EQ(d.geometry.pageHeight, c.pageHeight);
        EXPECT_EQ(d.geometry.cellWidth, c.cellWidth);
        EXPECT_EQ(d.geometry.cellHeight, c.cellHeight);
        EXPECT_EQ(d.geometry.backdropWidth, 2560);
        EXPECT_EQ(d.geometry.backdropHeight, 1440);
        EXPECT_EQ(d.fontFile, c.fontFile);
        EXPECT_EQ(d.fontHeight, c.fontHeight);
    }
}

TEST(Geometry, FontPathHasOneSlashBeforeTheFileName) {
    EXPECT_EQ(fontPath("/home/reader", "f.ttf"), "/home/reader/f.ttf");
    EXPECT_EQ(fontPath("/home/reader/", "f.ttf"), "/home/reader/f.ttf");
    EXPECT_EQ(fontPath("/", "f.ttf"), "/f.ttf");
    // An exact quotient stays as it is, a half goes up (3.5 to 4), and 1.67 goes to 2 where plain
    // integer division would give 1.
    EXPECT_EQ(roundedDivide(1216, 8), 152);
    EXPECT_EQ(roundedDivide(7, 2), 4);
    EXPECT_EQ(roundedDivide(5, 3), 2);
}

TEST(StartUp, PagesWindowAndTitleInBothGeometries) {
    const fs::path dir = freshDir("plain");
    // The last width of the small geometry and the first of the large one.
    for (int desktop : {2559, 2560}) {
        SCOPED_TRACE(desktop);
        console::HeadlessPlatform p(desktop);
        StartUpIn run(p, dir);
        const ScreenGeometry& geometry = run.program.geometry;
        const bool large = desktop >= 2560;
        EXPECT_EQ(console::pageWidth(geometry.backdropPage), 2560);
        EXPECT_EQ(console::pageHeight(geometry.backdropPage), 1440);
        EXPECT_EQ(console::pageWidth(geometry.screenPage), large ? 2432 : 1216);
        EXPECT_EQ(console::pageHeight(geometry.screenPage), large ? 1280 : 640);
        EXPECT_EQ(console::shownPage(), geometry.screenPage);
        EXPECT_EQ(console::drawPage(), geometry.screenPage);
        EXPECT_EQ(p.windowWidth, large ? 2432 : 1216);
        EXPECT_EQ(p.windowHeight, large ? 1280 : 640);
        EXPECT_EQ(p.windowX, 102);
        EXPECT_EQ(p.windowY, 3);
        EXPECT_TRUE(p.iconSet);
        EXPECT_TRUE(p.fullscreenAllowed);
        EXPECT_EQ(geometry.columns, 152);
        EXPECT_EQ(geometry.rows, 40);
        EXPECT_EQ(p.windowTitle, "Tarvolique (152x40) - Lookuping HUGEST English wordlist, "
                                 "revision 1 (2023-May-03 build); Use D,U,L,R,H,/,G,Q and "
                                 "Alt+Enter");
        // Another hint replaces only the list of keys after "Use"; the grid size and the rest of
        // the title stay.
        EXPECT_EQ(windowTitle(run.program, lookupHint),
                  "Tarvolique (152x40) - Lookuping HUGEST English "
                  "wordlist, revision 1 (2023-May-03 build); Use "
                  "Alt+Enter");
        EXPECT_EQ(run.program.loopRate, 500);
        EXPECT_EQ(HomeScreen(run.program).sepiaTone, 0);
        // No font file in the working directory: the built-in 8x16 font, silently.
        EXPECT_LE(geometry.font, 0);
        // Holds at 2560 as well: the fallback font stays 8x16 although that geometry is laid out
        // for 16x32 cells.
        EXPECT_EQ(console::fontWidth(), 8);
        EXPECT_EQ(console::fontHeight(), 16);
    }
    fs::remove_all(dir);
}

TEST(StartUp, FontFileIsLookedUpInTheWorkingDirectory) {
    const fs::path source = "/usr/share/fonts/opentype/unifont/unifont.otf";
    if (!fs::exists(source)) GTEST_SKIP() << "no font file to stand in for the program's font";
    struct Case {
        int desktop;
        const char* file;
        int64_t cellWidth, cellHeight;
    };
    for (const Case& c : {Case{1920, "MxPlus_ToshibaTxL2_8x16.ttf", 8, 16},
                          Case{2560, "Px437_Cordata_PPC-400.ttf", 16, 32}}) {
        SCOPED_TRACE(c.file);
        const fs::path dir = freshDir("font");
        // The link bears the name the program asks for but leads to Unifont, so this checks the
        // lookup by name and the resulting cell size, not the look of the program's own fonts.
        fs::create_symlink(source, dir / c.file);
        console::HeadlessPlatform p(c.desktop);
        StartUpIn run(p, dir);
        // A handle above zero means a font was loaded from a file; the built-in font gives zero or
        // less, as the test above expects.
        EXPECT_GT(run.program.geometry.font, 0);
        EXPECT_EQ(console::fontWidth(), c.cellWidth);
        EXPECT_EQ(console::fontHeight(), c.cellHeight);
        // `run` is still alive here, so the directory goes while it is the working one; the
        // destructor then returns to the saved path at the end of the pass.
        fs::remove_all(dir);
    }
}

TEST(Palette, NormalAndSepiaEntries) {
    struct Case {
        int index;
        Rgb normal, sepia;
    };
    // Sepia values fit the usual sepia weights with each product cut to a whole number before
    // adding: red of entry 3 is 121 + 29 = 150, where adding first would give 151. Entries 16 to
    // 31 are a third of the entry 16 places lower, taken after toning and clamping: red of entry
    // 31 is 255 / 3 = 85, not 339 / 3 = 113, and entry 19 is 150 / 3 = 50.
    const Case cases[] = {
        {0, {0, 0, 0}, {0, 0, 0}},
        {3, {0, 158, 158}, {150, 134, 104}},
        {19, {0, 52, 52}, {50, 44, 34}},
        {15, {252, 252, 252}, {255, 255, 235}}, // red and green clamped from 339 and 301
        {31, {84, 84, 84}, {85, 85, 78}},
        {7, {168, 168, 168}, {226, 201, 156}},
        {14, {192, 108, 0}, {158, 141, 109}},
        {30, {64, 36, 0}, {52, 47, 36}},
    };
    console::HeadlessPlatform p(1920);
    StartUpIn run(p, fs::temp_directory_path());
    const ScreenGeometry& geometry = run.program.geometry;
    const uint32_t* palette = console::pagePalette(geometry.screenPage);
    // A copy, because `palette` points at the live table and shows each later change. Only entries
    // 0 to 31 may change; 32 to 255 are compared with this copy at the end.
    const std::vector<uint32_t> untouched(palette + 32, palette + 256);

    // Tone 0 is the normal palette. It is checked before sepia, so the expected colours do not
    // depend on a return from the other tone.
    applyPalette(0);
    for (const Case& c : cases)
        EXPECT_EQ(entry(c.index), c.normal) << "entry " << c.index;

    applyPalette(1);
    for (const Case& c : cases)
        EXPECT_EQ(entry(c.index), c.sepia) << "entry " << c.index;
    // Every run starts again from the table, so a second sepia run changes nothing.
    const std::vector<uint32_t> once(palette, palette + 32);
    applyPalette(1);
    EXPECT_EQ(std::vector<uint32_t>(palette, palette + 32), once);

    EXPECT_EQ(std::vector<uint32_t>(palette + 32, palette + 256), untouched);
    // The backdrop page's palette is not the program's to set.
    EXPECT_NE(console::pagePalette(geometry.backdropPage)[3],
              console::pagePalette(geometry.screenPage)[3]);
}
