// Acceleration and recovery commands.
#pragma once

#include "platform/efi.h"

UINT16 AccelerateCommand();
UINT16 RemoveAccelerationCommand();
UINT16 SynchronizeCacheCommand();
UINT16 ConcatenateCommand();
UINT16 DeconcatenateCommand();
UINT16 EnableRecoveryDiskCommand(UINT8 Action);
