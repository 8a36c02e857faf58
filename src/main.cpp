// Tarvolique: a full-screen, keyboard-only viewer for one huge sorted English word list.
// Everything it needs is in the folder it runs in: the current one, or the one named as its only
// argument. It reads no settings.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console/console.h"
#include "platform/glut/glut_platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: tarvolique [DIR]\n");
        return 2;
    }
    if (argc == 2 && ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "tarvolique: cannot enter %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    auto platform = console::makeGlutPlatform(&argc, argv);
    console::bind(*platform);
    const ProgramState program = startUp();
    HomeScreen home(program);
    mainLoop(home);
}
