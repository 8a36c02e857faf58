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

    // The font files are looked for where the program was started, not beside the executable.
    const std::string path = fontPath(console::currentDirectory(), choice.fontFile);
    geometry.font = console::loadFont(path, choice.fontHeight, "MONOSPACE");
    if (geometry.font > 0) console::setFont(geometry.font, geometry.screenPage);

    waitForWindow();
    console::moveWindow(102, 3);
    console::printControlCharsAsGlyphs(true);
    console::allowFullscreen(true, true);
    return program;
}
