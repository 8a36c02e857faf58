// Tarvolique: a full-screen, keyboard-only viewer for one huge sorted English word list.
// It runs in one folder (shell/list_folder.h): the one named as its argument, the current one
// when prepared for it, else the user's data folder. It reads no settings.
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "platform/glut/glut_platform.h"
#include "shell/command_line.h"
#include "shell/list_folder.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::help:
        std::fputs(helpText().data(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::version:
        std::printf("tarvolique %s\n", TARVOLIQUE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "tarvolique: %s\n%s\nTry 'tarvolique --help' for more.\n",
                     line.error.c_str(), usageLine.data());
        return 2;
    case CommandLine::Action::run:
        break;
    }

    const std::string current = console::currentDirectory();
    const ListFolder folder = chooseListFolder(line.dir, current, isPreparedFolder(current),
                                               std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (const std::string problem = enterListFolder(folder); !problem.empty()) {
        std::fprintf(stderr, "tarvolique: cannot %s %s: %s\n",
                     folder.createWhenMissing ? "make or enter" : "enter", folder.path.c_str(),
                     problem.c_str());
        return 1;
    }

    // GLUT sees only the program's name: the arguments were the viewer's own.
    int glutArgc = 1;
    auto platform = console::makeGlutPlatform(&glutArgc, argv);
    console::bind(*platform);
    const ProgramState program = startUp();
    HomeScreen home(program);
    mainLoop(home);
}
