// The run frame between the main routine and the commands.
#pragma once

#include "commands/run_context.h"

// Parses the command line, checks the rules and the driver's limits, runs
// one command (or the help screen) on the run's controller and commits after
// a successful change. Run holds the controllers to address and receives
// the rest of the run's state. 0 for success, 1 for a refusal, otherwise
// the failing command's result.
INT16 DispatchCommand(RUN_CONTEXT* Run, UINT16 Argc, CHAR8** Argv);

// The line that ends every refused command line.
VOID PrintInvalidCommandLine();
