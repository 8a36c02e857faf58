// The home screen's loop: intro, pans, sepia, lookups and the end.
#include "shell/main_loop.h"

#include "console/console.h"
#include "shell/lookup_command.h"
#include "shell/palette.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"

namespace {

constexpr int64_t introFrames = 194;
// The intro moves down-right until this many frames are left, then up-right.
constexpr int64_t introTurn = 30;
// How long Q waits for a cancelled build's file to go before the program ends.
constexpr double quitWaitSeconds = 0.4;

// Right and down move only when the whole step still fits in the backdrop.
bool rightFits(const HomeScreen& h) {
    const ScreenGeometry& g = h.program.geometry;
    return h.viewX + h.panStep + g.pageWidth <= g.backdropWidth;
}
bool downFits(const HomeScreen& h) {
    const ScreenGeometry& g = h.program.geometry;
    return h.viewY + h.panStep + g.pageHeight <= g.backdropHeight;
}

// Left and up stop at the edge.
void stepLeft(HomeScreen& h) {
    h.viewX = h.viewX - h.panStep < 0 ? 0 : h.viewX - h.panStep;
}
void stepUp(HomeScreen& h) {
    h.viewY = h.viewY - h.panStep < 0 ? 0 : h.viewY - h.panStep;
}

// A line index a lookup left building that is now complete: the n-gram index's build starts at
// once, not at the next lookup.
void startNgramsOnceIndexed(HomeScreen& h) {
    if (!h.builds.job || !h.builds.job->done()) return;
    h.builds.job.reset();
    h.ngrams.startWhenNeeded();
}

// The lookup drew over the whole screen and titled the window its own way; the backdrop at the
// unchanged view and the home screen's title come back.
void lookUp(HomeScreen& h) {
    h.lookupText = runLookup(h.program, h.filter, h.builds, h.ngrams);
    showView(h);
    console::setTitle(windowTitle(h.program, mainHint));
    console::display();
}

bool is(const std::string& c, const char* lower, const char* upper) {
    return c == lower || c == upper;
}

} // namespace

void showView(const HomeScreen& h) {
    const ScreenGeometry& g = h.program.geometry;
    console::copyRect(g.backdropPage, g.screenPage, h.viewX, h.viewY, h.viewX + g.pageWidth - 1,
                      h.viewY + g.pageHeight - 1);
}

void setUpHomeScreen(HomeScreen& h) {
    applyPalette(h.sepiaTone);
    h.viewX = 0, h.viewY = 0, h.panStep = 1;
    showView(h);
    h.introCountdown = introFrames;
}

void actOnCommand(HomeScreen& h, const std::string& c) {
    if (c == "DR") {
        if (downFits(h)) h.viewY += h.panStep;
        if (rightFits(h)) h.viewX += h.panStep;
        showView(h);
    } else if (c == "UR") {
        stepUp(h);
        if (rightFits(h)) h.viewX += h.panStep;
        showView(h);
    } else if (c.size() == 1 && c[0] >= '1' && c[0] <= '9') {
        console::clearKeys();
        h.panStep = c[0] - '0';
    } else if (is(c, "h", "H")) {
        console::clearKeys();
        h.viewX = 0, h.viewY = 0;
        showView(h);
        console::display();
    } else if (is(c, "l", "L")) {
        console::clearKeys();
        stepLeft(h);
        showView(h);
        console::display();
    } else if (is(c, "r", "R")) {
        console::clearKeys();
        if (rightFits(h)) {
            h.viewX += h.panStep;
            showView(h);
        }
        console::display();
    } else if (is(c, "u", "U")) {
        console::clearKeys();
        stepUp(h);
        showView(h);
        console::display();
    } else if (is(c, "d", "D")) {
        console::clearKeys();
        if (downFits(h)) {
            h.viewY += h.panStep;
            showView(h);
        }
        console::display();
    } else if (is(c, "g", "G")) {
        // The key queue is left as it is.
        h.sepiaTone = 1;
        applyPalette(h.sepiaTone);
        console::display();
    } else if (is(c, "q", "Q")) {
        // A cancelled build's file is gone before the program ends (main waits for the rest,
        // for a bounded time).
        finishBackgroundRemovalsWithin(quitWaitSeconds);
        console::quit();
    } else if (c == "/") {
        lookUp(h);
    }
}

void mainLoopPass(HomeScreen& h) {
    if (h.introCountdown != 0) {
        // During the intro no key is read; at exactly the turn the previous command stays.
        if (h.introCountdown > introTurn)
            h.command = "DR";
        else if (h.introCountdown < introTurn)
            h.command = "UR";
        --h.introCountdown;
    } else {
        h.command = console::readKey();
    }
    actOnCommand(h, h.command);
    console::limitRate(h.program.loopRate);
    if (h.introCountdown != 0)
        console::pause(0.01);
    else
        console::waitForKeyPress([&h] { startNgramsOnceIndexed(h); });
}

void mainLoop(HomeScreen& h) {
    setUpHomeScreen(h);
    for (;;)
        mainLoopPass(h);
}
