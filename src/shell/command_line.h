// The viewer's command line: tarvolique [--help | --version] [--] [DIR].
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CommandLine {
    enum class Action { run, help, version, usageError } action = Action::run;
    std::optional<std::string> dir; // the folder to run in, when given
    std::string error;              // for a usage error: what is wrong
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints: usage, folders, files and keys, in lines of at most 80 columns.
std::string_view helpText();
inline constexpr std::string_view usageLine = "usage: tarvolique [--help | --version] [--] [DIR]";
