// The volume configuration commands: create, delete, reset disks, spares.
#pragma once

#include "commands/run_context.h"

UINT16 CreateCommand(RUN_CONTEXT* Run);
UINT16 DeleteCommand(RUN_CONTEXT* Run);
UINT16 ResetDisksCommand(RUN_CONTEXT* Run);
UINT16 MarkSparesCommand(RUN_CONTEXT* Run);

// The index of the first volume whose name equals Name over at most 16
// characters (letter case counts), 0xFF when there is none.
UINT8 FindVolumeByName(const RUN_CONTEXT* Run, const CHAR8* Name);
