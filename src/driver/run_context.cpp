// The run context: the controllers a run addresses, the driver's version
// table and the disk selection, shared by the dispatcher and the commands.
#include "run_context.h"

constinit UINT8 gControllerCount = 0;
constinit const CHAR8* const* gControllerNames = nullptr;
// Empty until the option rules pass.
constinit const CHAR8* gCurrentController = "";
constinit const RAID_VERSION_TABLE* gVersionTable = nullptr;
constinit UINT8* gDiskSelection = nullptr;

void ResetRunContext() {
  gControllerCount = 0;
  gControllerNames = nullptr;
  gCurrentController = "";
  gVersionTable = nullptr;
  gDiskSelection = nullptr;
}
