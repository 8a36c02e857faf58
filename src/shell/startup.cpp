// Start-up in order: geometry, pages, backdrop, font, window and title.
#include "shell/startup.h"

#include "console/console.h"
#include "shell/banners.h"
#include "shell/geometry.h"
#include "shell/program.h"

namespace {

void waitForWindow() {
    while (!console::windowExists())
        console::pause(0.01);
}

// The geometry's font file from the folder the program runs in, else the font installed with
// the program (the distribution's Unifont), else the system's monospace font fitted into the
// geometry's cells. 0 or less: the built-in font.
int32_t loadScreenFont(const DisplayChoice& choice) {
    const ScreenGeometry& g = choice.geometry;
    const std::string folder = console::currentDirectory();
    for (const std::string& file :
         {folder.empty() ? std::string() : fontPath(folder, choice.fontFile),
          console::installedFont()}) {
        if (file.empty()) continue;
        const int32_t font = console::loadFont(file, choice.fontHeight, "MONOSPACE");
        if (font > 0) return font;
    }
    const std::string system = console::systemMonospaceFont();
    if (system.empty()) return 0;
    return console::loadFont(system, g.cellHeight, "MONOSPACE", g.cellWidth);
}

} // namespace

std::string windowTitle(const ProgramState& program, std::string_view hint) {
    std::string title = "Tarvolique (";
    title += std::to_string(program.geometry.columns);
    title += "x";
    title += std::to_string(program.geometry.rows);
    title += ") - Lookuping HUGEST English wordlist, ";
    title += program.revisionText;
    title += hint;
    return title;
}

ProgramState startUp() {
    ProgramState program;
    program.revisionText = "revision 1 (2023-May-03 build)";
    program.loopRate = 500;
    ScreenGeometry& geometry = program.geometry;

    const int32_t desktop = console::desktopWidth();
    const DisplayChoice choice = chooseDisplay(desktop);
    geometry = choice.geometry;

    geometry.backdropPage = console::newPage(geometry.backdropWidth, geometry.backdropHeight);
    geometry.screenPage = console::newPage(geometry.pageWidth, geometry.pageHeight);

    geometry.rows = roundedDivide(geometry.pageHeight, geometry.cellHeight);
    geometry.columns = roundedDivide(geometry.pageWidth, geometry.cellWidth);

    console::setIcon();
    waitForWindow();
    console::setTitle(windowTitle(program, mainHint));

    // The backdrop keeps the built-in 8x16 font: 320 x 90 cells, of which the banners fill 70.
    console::setDrawPage(geometry.backdropPage);
    console::setColor(3, 0);
    composeBackdrop();

    console::setDrawPage(geometry.screenPage);
    console::showPage(geometry.screenPage);

    geometry.font = loadScreenFont(choice);
    if (geometry.font > 0) console::setFont(geometry.font, geometry.screenPage);

    waitForWindow();
    console::moveWindow(102, 3);
    console::printControlCharsAsGlyphs(true);
    console::allowFullscreen(true, true);
    return program;
}
