// Tarvolique: a full-screen, keyboard-only viewer for one huge sorted English word list.
// It takes no arguments and reads no settings; everything it needs is in the working directory.
#include "console/console.h"
#include "console/platform_glut.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    console::bind(console::glutPlatform(&argc, argv));
    startUp();
    mainLoop();
}
