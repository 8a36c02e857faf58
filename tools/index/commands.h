// The commands of tarvolique-index, one source file each.
#pragma once

#include "command.h"

namespace index_tool {

extern const Command importCommand;
extern const Command buildCommand;
extern const Command findCommand;
extern const Command checkCommand;
extern const Command grepCommand;
extern const Command anagramCommand;

} // namespace index_tool
