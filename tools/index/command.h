// One command of tarvolique-index: its name, its usage and help, its options and what runs it.
// The program's command table lists these; a new command is one more entry there.
#pragma once

#include <getopt.h>
#include <string>
#include <utility>
#include <vector>

#include "output.h"

namespace index_tool {

// As GNU grep's: 0 success (something found, all good), 1 nothing found or a mismatch found,
// 2 trouble (a file missing or unreadable, a write failed) or wrong usage.
enum ExitStatus { exitOk = 0, exitNotFound = 1, exitTrouble = 2, exitUsage = 2 };

// One command's arguments as getopt_long leaves them.
struct CommandLine {
    std::string flags; // the short letter of every option given
    std::vector<std::string> operands;
    // Every option that takes a value (its letter) and every operand (letter 0), in the order
    // given: for options that apply to the operands after them.
    std::vector<std::pair<char, std::string>> sequence;

    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
    // The value of the last option `flag` given, or empty.
    std::string value(char flag) const {
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it)
            if (it->first == flag) return it->second;
        return "";
    }
    // The operand at `i`, or empty when there are fewer.
    std::string operand(size_t i) const { return i < operands.size() ? operands[i] : ""; }
};

struct Command {
    const char* name;
    const char* usage;         // what follows the name on the usage line: "[--force] [DIR]"
    const char* summary;       // one line for the program's command list
    const char* help;          // what `COMMAND --help` prints after the usage line
    const char* shortOptions;  // getopt_long letters; 'h' (--help) comes with every command
    const option* longOptions; // ends with a zero entry; may be null
    size_t minOperands, maxOperands;
    int (*run)(const CommandLine& line, Output& out);
};

} // namespace index_tool
