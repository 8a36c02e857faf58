// The home screen: a window onto the backdrop, its intro and its command keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "browse/jobs/background_ngrams.h"
#include "browse/jobs/index_build_job.h"
#include "filter/filter_panel.h"
#include "shell/program.h"

// The home screen's own values, owned by the main loop for the whole run.
struct HomeScreen {
    explicit HomeScreen(const ProgramState& p) : program(p) { builds.reads = reads; }

    const ProgramState& program;
    int64_t viewX = 0, viewY = 0; // top-left corner of the shown part of the backdrop
    int64_t panStep = 1;          // pixels per pan move, 1 to 9
    int64_t introCountdown = 0;   // intro frames still to come
    int64_t sepiaTone = 0;        // 0 or 1, set by the G key
    std::string command;          // the command of the current pass
    std::string lookupText;       // the last looked-up text, A-Z lower-cased
    FilterPanel filter;           // the lookup's panel and the text it keeps between lookups
    // The browser's reads go before those of the builds behind it.
    std::shared_ptr<ReadArbiter> reads = std::make_shared<ReadArbiter>();
    IndexBuildSlot builds; // an index build a lookup left running; stopped when the loop ends
    BackgroundNgramBuild ngrams{freeSpaceOf, reads}; // made behind the lookups; ends first
};

// Copies the part of the backdrop at the view's corner over the whole screen page.
void showView(const HomeScreen& home);

// Palette, first view and intro countdown, as the loop starts.
void setUpHomeScreen(HomeScreen& home);

// One pass: choose the command, act on it, then the rate wait and the pause or key wait.
void mainLoopPass(HomeScreen& home);

// Acts on one command of the home screen; anything not in the table does nothing.
void actOnCommand(HomeScreen& home, const std::string& command);

// The home screen, for the rest of the run. Ends only through Q or the window closing.
[[noreturn]] void mainLoop(HomeScreen& home);
