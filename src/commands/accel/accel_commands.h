// Acceleration and recovery commands.
#pragma once

#include "commands/run_context.h"

UINT16 AccelerateCommand(RUN_CONTEXT* Run);
UINT16 RemoveAccelerationCommand(RUN_CONTEXT* Run);
UINT16 SynchronizeCacheCommand(RUN_CONTEXT* Run);
UINT16 ConcatenateCommand(RUN_CONTEXT* Run);
UINT16 DeconcatenateCommand(RUN_CONTEXT* Run);
UINT16 EnableRecoveryDiskCommand(RUN_CONTEXT* Run, UINT8 Action);
