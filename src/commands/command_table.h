// The one table of the tool's commands, read by the dispatcher.
#pragma once

#include "command.h"

#define COMMAND_TABLE_SIZE 15

// The commands in the order the dispatcher looks for them: the first whose
// option is given runs, and the last, the help screen, runs when none is.
// Every option of the kind OPTION_COMMAND has exactly one row.
extern const COMMAND_DESCRIPTOR* const kCommandTable[COMMAND_TABLE_SIZE];
