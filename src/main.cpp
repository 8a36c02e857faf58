// Tarvolique: a full-screen, keyboard-only viewer for one huge sorted English word list.
// It runs in one folder (shell/list_folder.h): the one named as its argument, the current one
// when prepared for it, else the user's data folder. It reads no settings.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "console/console.h"
#include "platform/glut/glut_platform.h"
#include "shell/command_line.h"
#include "shell/folder_problem.h"
#include "shell/list_folder.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "wordlist/indexing/background_removal.h"
#include "wordlist/indexing/index_builder.h"

namespace {

// How long the end of the program waits for what builds and scans left to finish in the
// background: Q, the close button and a signal end the viewer within a second.
constexpr double endWaitSeconds = 0.5;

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
        // The data folder is the menu's launch, where nobody reads standard error: the window
        // says it too. A folder named on the command line was asked for from a terminal.
        if (folder.createWhenMissing) {
            int glutArgc = 1;
            auto platform = console::makeGlutPlatform(&glutArgc, argv);
            console::bind(*platform);
            try {
                explainFolderProblem(folder.path, problem);
            } catch (const console::ProgramEnding&) {
            }
        }
        return 1;
    }

    // GLUT sees only the program's name: the arguments were the viewer's own.
    int glutArgc = 1;
    ignoreFileSizeSignal(); // a file size limit fails a build's write, which then says so
    // A write to an X connection the server has closed then fails with EPIPE, and the lost
    // connection is told and handled as such, not ended by the signal before that.
    std::signal(SIGPIPE, SIG_IGN);
    // Every end comes here as a ProgramEnding, once the run has unwound: every build and scan it
    // started is stopped by then and their files are removed. Memory or a thread that cannot be
    // had (an address space limit) ends the run the same way, with one line that says so.
    using Why = console::ProgramEnding::Why;
    console::ProgramEnding ending;
    std::unique_ptr<console::Platform> platform;
    std::string failure;
    try {
        platform = console::makeGlutPlatform(&glutArgc, argv);
        console::bind(*platform);
        const ProgramState program = startUp();
        HomeScreen home(program);
        mainLoop(home);
    } catch (const console::ProgramEnding& e) {
        ending = e;
    } catch (const std::bad_alloc&) {
        failure = std::strerror(ENOMEM);
    } catch (const std::system_error& e) {
        failure = e.code().message();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "tarvolique: cannot go on: %s\n", failure.c_str());
        platform.reset();
        if (!finishBackgroundRemovalsWithin(endWaitSeconds)) std::_Exit(1);
        return 1;
    }
    if (ending.why == Why::connectionLost) {
        // What is left (the window, the presenting thread) holds the dead connection: nothing
        // of it can be closed in order.
        std::fprintf(stderr, "tarvolique: the connection to the X server was lost\n");
        std::_Exit(1);
    }
    platform.reset(); // the presenting thread and the sound device end in order
    // A stopped build's file has given its space back, unless a worker is stuck (a disk that
    // stopped answering): the program ends all the same, its file left for the next command.
    const bool finished = finishBackgroundRemovalsWithin(endWaitSeconds);
    if (ending.why == Why::signal) endBySignal(ending.signal);
    if (!finished) {
        std::fflush(nullptr);
        std::_Exit(0); // an exit would wait for the stuck worker
    }
    return 0;
}
