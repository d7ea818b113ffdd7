// Commands of this folder that are not built yet: each refuses to run.
#include "../../console/console.h"
#include "volume_commands.h"

UINT16 CreateCommand() { ConsolePrint("ERROR: /C is not available in this build.\n"); return 1; }
UINT16 DeleteCommand() { ConsolePrint("ERROR: /D is not available in this build.\n"); return 1; }
UINT16 ResetDisksCommand() { ConsolePrint("ERROR: /X is not available in this build.\n"); return 1; }
UINT16 MarkSparesCommand() { ConsolePrint("ERROR: /SP is not available in this build.\n"); return 1; }
