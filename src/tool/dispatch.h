// The run frame between the main routine and the commands.
#pragma once

#include "platform/efi.h"

// Parses the command line, checks the rules and the driver's limits, runs
// one command (or the help screen) and commits after a successful change.
// 0 for success, 1 for a refusal, otherwise the failing command's result.
INT16 DispatchCommand(UINT16 Argc, CHAR8** Argv, UINT8 ControllerCount, const CHAR8* const* ControllerNames);

// The line that ends every refused command line.
VOID PrintInvalidCommandLine();
