// The volume configuration commands: create, delete, reset disks, spares.
#pragma once

#include "platform/efi.h"

UINT16 CreateCommand();
UINT16 DeleteCommand();
UINT16 ResetDisksCommand();
UINT16 MarkSparesCommand();

// The index of the first volume whose name equals Name over at most 16
// characters (letter case counts), 0xFF when there is none.
UINT8 FindVolumeByName(const CHAR8* Name);

// Puts the create command's run flags back to their initial values.
void ResetVolumeCommandState();
