// Acceleration and recovery commands.
#pragma once

#include "commands/command.h"

extern const COMMAND_DESCRIPTOR kAccelerateCommand;
extern const COMMAND_DESCRIPTOR kRemoveAccelerationCommand;
extern const COMMAND_DESCRIPTOR kSynchronizeCacheCommand;
extern const COMMAND_DESCRIPTOR kConcatenateCommand;
extern const COMMAND_DESCRIPTOR kDeconcatenateCommand;
extern const COMMAND_DESCRIPTOR kEnableMasterDiskCommand;    // /EM
extern const COMMAND_DESCRIPTOR kEnableRecoveryDiskCommand;  // /ER
