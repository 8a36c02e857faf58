// Tarvolique: a full-screen, keyboard-only viewer for one huge sorted English word list.
// Everything it needs is in the folder it runs in: the current one, or the one named as its only
// argument. It reads no settings.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console/console.h"
#include "platform/glut/glut_platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

// Ends the process by the signal that asked it to stop, as a shell expects of it.
[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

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
    // Every end comes here as a ProgramEnding, once the run has unwound: every build and scan it
    // started is stopped by then and their files are removed.
    using Why = console::ProgramEnding::Why;
    console::ProgramEnding ending;
    try {
        const ProgramState program = startUp();
        HomeScreen home(program);
        mainLoop(home);
    } catch (const console::ProgramEnding& e) {
        ending = e;
    }
    if (ending.why == Why::connectionLost) {
        // What is left (the window, the presenting thread) holds the dead connection: nothing
        // of it can be closed in order.
        std::fprintf(stderr, "tarvolique: the connection to the X server was lost\n");
        std::_Exit(1);
    }
    platform.reset(); // the presenting thread and the sound device end in order
    if (ending.why == Why::signal) endBySignal(ending.signal);
    return 0;
}
