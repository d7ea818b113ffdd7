// Commands of this folder that are not built yet: each refuses to run.
#include "../../console/console.h"
#include "reports.h"

VOID InformationReport() { ConsolePrint("ERROR: /I is not available in this build.\n"); }
UINT16 StatusReport() { ConsolePrint("ERROR: /ST is not available in this build.\n"); return 1; }
UINT16 VersionReport() { ConsolePrint("ERROR: /V is not available in this build.\n"); return 1; }
