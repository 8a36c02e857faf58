// Reading one command's arguments with getopt_long, the same way for every command.
#pragma once

#include <string>

#include "command.h"
#include "output.h"

namespace index_tool {

// The usage line of a command: "Usage: tarvolique-index build [--force] [DIR]".
std::string usageLine(const Command& command);

// Parses `args` (args[0] is the command's name) into `line`. --help is an option of every
// command: it prints the command's help. Options may come anywhere among the operands and "--"
// ends them. Gives -1 when the command should run; otherwise the exit status to end with, 0
// after the help, 2 after a usage error (already reported).
int parseCommandLine(const Command& command, int argc, char** argv, CommandLine& line, Output& out);

} // namespace index_tool
