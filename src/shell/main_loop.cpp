#include "shell/main_loop.h"

#include "console/console.h"
#include "shell/lookup_command.h"
#include "shell/program.h"
#include "shell/startup.h"

int64_t viewX = 0, viewY = 0;
int64_t panStep = 1;
int64_t introCountdown = 0;
std::string command;

namespace {

constexpr int64_t introFrames = 194;
// The intro moves down-right until this many frames are left, then up-right.
constexpr int64_t introTurn = 30;

// Right and down move only when the whole step still fits in the backdrop.
bool rightFits() {
    return viewX + panStep + geometry.pageWidth <= geometry.backdropWidth;
}
bool downFits() {
    return viewY + panStep + geometry.pageHeight <= geometry.backdropHeight;
}

// Left and up stop at the edge.
void stepLeft() {
    viewX = viewX - panStep < 0 ? 0 : viewX - panStep;
}
void stepUp() {
    viewY = viewY - panStep < 0 ? 0 : viewY - panStep;
}

bool is(const std::string& c, const char* lower, const char* upper) {
    return c == lower || c == upper;
}

} // namespace

void showView() {
    console::copyRect(geometry.backdropPage, geometry.screenPage, viewX, viewY,
                      viewX + geometry.pageWidth - 1, viewY + geometry.pageHeight - 1);
}

void setUpHomeScreen() {
    applyPalette();
    viewX = 0, viewY = 0, panStep = 1;
    showView();
    introCountdown = introFrames;
}

void actOnCommand(const std::string& c) {
    if (c == "DR") {
        if (downFits()) viewY += panStep;
        if (rightFits()) viewX += panStep;
        showView();
    } else if (c == "UR") {
        stepUp();
        if (rightFits()) viewX += panStep;
        showView();
    } else if (c.size() == 1 && c[0] >= '1' && c[0] <= '9') {
        console::clearKeys();
        panStep = c[0] - '0';
    } else if (is(c, "h", "H")) {
        console::clearKeys();
        viewX = 0, viewY = 0;
        showView();
        console::display();
    } else if (is(c, "l", "L")) {
        console::clearKeys();
        stepLeft();
        showView();
        console::display();
    } else if (is(c, "r", "R")) {
        console::clearKeys();
        if (rightFits()) {
            viewX += panStep;
            showView();
        }
        console::display();
    } else if (is(c, "u", "U")) {
        console::clearKeys();
        stepUp();
        showView();
        console::display();
    } else if (is(c, "d", "D")) {
        console::clearKeys();
        if (downFits()) {
            viewY += panStep;
            showView();
        }
        console::display();
    } else if (is(c, "g", "G")) {
        // The key queue is left as it is.
        sepiaTone = 1;
        applyPalette();
        console::display();
    } else if (is(c, "q", "Q")) {
        console::quit();
    } else if (c == "/") {
        runLookup();
    }
}

void mainLoopPass() {
    if (introCountdown != 0) {
        // During the intro no key is read; at exactly the turn the previous command stays.
        if (introCountdown > introTurn)
            command = "DR";
        else if (introCountdown < introTurn)
            command = "UR";
        --introCountdown;
    } else {
        command = console::readKey();
    }
    actOnCommand(command);
    console::limitRate(loopRate);
    if (introCountdown != 0)
        console::pause(0.01);
    else
        console::waitForKeyPress();
}

void mainLoop() {
    setUpHomeScreen();
    for (;;)
        mainLoopPass();
}
