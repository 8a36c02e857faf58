// The viewer's folder cannot be used (the data folder cannot be made: a home that cannot be
// written): started from the desktop's menu, nobody reads standard error, so the window opens
// with a panel that names the folder and the reason, until a key is pressed.
#pragma once

#include <string>

// Starts the window (startUp) and shows the panel; returns once a key was pressed. The window
// closed, or any other end of the program, ends the wait as everywhere (console::ProgramEnding).
void explainFolderProblem(const std::string& folder, const std::string& problem);
