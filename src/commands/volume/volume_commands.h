// The volume configuration commands: create, delete, reset disks, spares.
#pragma once

#include "../../../platform/efi.h"

UINT16 CreateCommand();
UINT16 DeleteCommand();
UINT16 ResetDisksCommand();
UINT16 MarkSparesCommand();
