// The volume configuration commands: create, delete, reset disks, spares.
#pragma once

#include "commands/command.h"
#include "commands/run_context.h"

extern const COMMAND_DESCRIPTOR kCreateCommand;
extern const COMMAND_DESCRIPTOR kDeleteCommand;
extern const COMMAND_DESCRIPTOR kResetDisksCommand;
extern const COMMAND_DESCRIPTOR kMarkSparesCommand;

// The index of the first volume whose name equals Name over at most 16
// characters (letter case counts), 0xFF when there is none.
UINT8 FindVolumeByName(const RUN_CONTEXT* Run, const CHAR8* Name);
