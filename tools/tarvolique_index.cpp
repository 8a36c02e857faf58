// tarvolique-index: builds, checks and queries the viewer's line index from a terminal, with the
// viewer's own code (the same build pass, the same jump search, the same counter and legend).
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "index/command_line.h"
#include "index/commands.h"
#include "index/wordlist_access.h"

using namespace index_tool;

namespace {

// The commands, in the order the help lists them. A new command is one more entry.
const Command* const commands[] = {&importCommand, &buildCommand, &findCommand, &grepCommand,
                                   &anagramCommand,
                                   &checkCommand};

constexpr const char* helpBefore = R"(Usage: tarvolique-index COMMAND [OPTION]... [ARGUMENT]...
   or: tarvolique-index --help | --version
Make the word list of Tarvolique, the keyboard viewer for one huge sorted word
list, and build, check and query its line index, from a terminal and with the
viewer's own code.

Commands:
)";

constexpr const char* helpAfter = R"(
The word list is looked for in DIR (default: the current folder) under the name
Tarvoliquefield_Corpus_revision_D_(45-corpora_-unique-words).sorted
that the viewer uses, and its line index beside it, under that name and .ind.
'tarvolique-index COMMAND --help' tells more of one command.

Options:
  -h, --help       print this help and exit
  -V, --version    print the version and exit

Exit status:
  0  success: find, grep or anagram found an entry, check found everything
     right, build built the index or found it built, import made the list and
     its index
  1  find, grep or anagram found no entry, check found a line or record that
     is wrong
  2  trouble (no such folder; a file missing, unreadable or not the list's;
     a failed write) or wrong usage
A build or an import stopped by a signal ends by that signal, after removing
its temporary files.
)";

std::string synopsis(const Command& command) {
    return std::string(command.name) + " " + command.usage;
}

void printHelp(Output& out) {
    out.write(helpBefore);
    size_t width = 0;
    for (const Command* command : commands)
        width = std::max(width, synopsis(*command).size());
    for (const Command* command : commands) {
        std::string text = synopsis(*command);
        text.resize(width + 2, ' ');
        out.line("  " + text + command->summary);
    }
    out.write(helpAfter);
}

const Command* commandNamed(const char* name) {
    for (const Command* command : commands)
        if (std::strcmp(command->name, name) == 0) return command;
    return nullptr;
}

// The program's own options, before the command; gives -1 to go on to the command.
int parseProgramOptions(int argc, char** argv, Output& out) {
    constexpr option longOptions[] = {{"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    std::string name = "tarvolique-index";
    std::vector<char*> args(argv, argv + argc);
    args[0] = name.data();
    args.push_back(nullptr);
    // "+": the first operand is the command, and what follows it is the command's.
    for (;;) {
        const int c = getopt_long(argc, args.data(), "+hV", longOptions, nullptr);
        if (c == -1) break;
        if (c == 'h') {
            printHelp(out);
            return exitOk;
        }
        if (c == 'V') {
            out.line("tarvolique-index (Tarvolique) " TARVOLIQUE_VERSION);
            return exitOk;
        }
        return usageError({}, {}); // getopt_long has named the option
    }
    if (optind >= argc) return usageError({}, "missing command");
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    ignoreFileSizeSignal(); // a file size limit fails a write and says so
    // The character set of the user's locale, for words quoted in messages; nothing else of
    // the locale (numbers, collation) applies.
    std::setlocale(LC_CTYPE, "");
    // Memory or a thread that cannot be had ends the command with its reason, never an abort.
    try {
        Output out(stdout);
        const int ended = parseProgramOptions(argc, argv, out);
        if (ended >= 0) return out.finish(ended);

        const int first = optind;
        const Command* command = commandNamed(argv[first]);
        if (!command) return usageError({}, "unknown command " + quoted(argv[first]));
        CommandLine line;
        const int parsed = parseCommandLine(*command, argc - first, argv + first, line, out);
        if (parsed >= 0) return out.finish(parsed);

        return out.finish(command->run(line, out));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tarvolique-index: %s\n", std::strerror(ENOMEM));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tarvolique-index: %s\n", e.code().message().c_str());
    }
    return 2;
}
