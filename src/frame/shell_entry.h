// The image's shell entry: the command line from the shell, handed to the
// image's own main routine.
#pragma once

#include "platform/efi.h"

// An application's main routine: the command line as 8-bit strings, the
// program name first; 0 for success.
typedef INT32 (*SHELL_MAIN_ROUTINE)(UINT32 Argc, CHAR8** Argv);

// Runs Main on the shell's command line and turns its result into the exit
// status. Every application's image entry calls it with its own routine.
EFI_STATUS ShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable, SHELL_MAIN_ROUTINE Main);
