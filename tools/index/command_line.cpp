// Parsing a command's options and operands with getopt_long.
#include "command_line.h"

#include <vector>

namespace index_tool {

std::string usageLine(const Command& command) {
    return std::string("Usage: tarvolique-index ") + command.name + " " + command.usage;
}

int parseCommandLine(const Command& command, int argc, char** argv, CommandLine& line,
                     Output& out) {
    std::vector<option> longOptions;
    for (const option* o = command.longOptions; o && o->name; ++o)
        longOptions.push_back(*o);
    longOptions.push_back({"help", no_argument, nullptr, 'h'});
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // "-": operands come back in turn among the options, so their order with them is kept.
    std::string shortOptions = "-";
    shortOptions += command.shortOptions;
    shortOptions += 'h';

    // getopt_long's own messages then begin with "tarvolique-index build:".
    std::string name = std::string("tarvolique-index ") + command.name;
    std::vector<char*> args(argv, argv + argc);
    args[0] = name.data();
    args.push_back(nullptr);

    optind = 0; // a full restart of getopt_long for this argument vector
    opterr = 1;
    for (;;) {
        const int c =
            getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) break;
        if (c == 'h') {
            out.line(usageLine(command));
            out.write(command.help);
            return exitOk;
        }
        if (c == '?' || c == ':')
            return usageError(command.name, {}); // getopt_long has named the option
        if (c == 1) {
            line.operands.push_back(optarg);
            line.sequence.emplace_back(char(0), optarg);
            continue;
        }
        line.flags += char(c);
        if (optarg) line.sequence.emplace_back(char(c), optarg);
    }
    for (int i = optind; i < argc; ++i) {
        line.operands.push_back(args[size_t(i)]);
        line.sequence.emplace_back(char(0), args[size_t(i)]);
    }
    if (line.operands.size() < command.minOperands)
        return usageError(command.name, std::string("missing operand; usage: ") + command.name +
                                            " " + command.usage);
    if (line.operands.size() > command.maxOperands)
        return usageError(command.name, "unexpected operand " +
                                            quoted(line.operands[command.maxOperands]) +
                                            "; usage: " + command.name + " " + command.usage);
    return -1;
}

} // namespace index_tool
