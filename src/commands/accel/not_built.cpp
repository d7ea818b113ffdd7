// Commands of this folder that are not built yet: each refuses to run.
#include "../../console/console.h"
#include "accel_commands.h"

// These bodies share their signatures with the working commands, so a program can link only one
// definition of each. Returning 1 matches the failure result of those commands.
UINT16 AccelerateCommand() { ConsolePrint("ERROR: /ACCEL is not available in this build.\n"); return 1; }
UINT16 RemoveAccelerationCommand() { ConsolePrint("ERROR: /RA is not available in this build.\n"); return 1; }
UINT16 SynchronizeCacheCommand() { ConsolePrint("ERROR: /SD is not available in this build.\n"); return 1; }
UINT16 ConcatenateCommand() { ConsolePrint("ERROR: /CONCAT is not available in this build.\n"); return 1; }
UINT16 DeconcatenateCommand() { ConsolePrint("ERROR: /DECONCAT is not available in this build.\n"); return 1; }
// Action is ignored: both switches get the same message.
UINT16 EnableRecoveryDiskCommand(UINT8 Action) { ConsolePrint("ERROR: /EM and /ER are not available in this build.\n"); return 1; }
