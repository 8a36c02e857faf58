// The home screen: a window onto the backdrop, its intro and its command keys.
#pragma once

#include <cstdint>
#include <string>

extern int64_t viewX, viewY;   // top-left corner of the shown part of the backdrop
extern int64_t panStep;        // pixels per pan move, 1 to 9
extern int64_t introCountdown; // intro frames still to come
extern std::string command;    // the command of the current pass

// Copies the part of the backdrop at (viewX, viewY) over the whole screen page.
void showView();

// Palette, first view and intro countdown, as the loop starts.
void setUpHomeScreen();

// One pass: choose the command, act on it, then the rate wait and the pause or key wait.
void mainLoopPass();

// Acts on one command of the home screen; anything not in the table does nothing.
void actOnCommand(const std::string& command);

// The home screen, for the rest of the run. Ends only through Q or the window closing.
[[noreturn]] void mainLoop();
