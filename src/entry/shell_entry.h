// The image's shell entry and the main routine it calls.
#pragma once

#include "../../platform/efi.h"

EFI_STATUS ShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The tool's main routine: 0 for success. A test image may provide its own.
INT32 ToolMain(UINT32 Argc, CHAR8** Argv);

// Puts every global of the tool back to its initial value. A loaded image
// starts that way; the host firmware runs many images in one process.
void ResetRunState();
