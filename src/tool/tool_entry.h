// The tool's image entry, which firmware and the host runner start, and
// its main routine.
#pragma once

#include "platform/efi.h"

extern "C" EFI_STATUS EFIAPI TolvekSataEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Runs the tool on a command line (the program name first): 0 for success.
INT32 ToolMain(UINT32 Argc, CHAR8** Argv);
