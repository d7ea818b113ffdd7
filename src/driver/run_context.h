// The run context: written by the dispatcher and the rules, read by every
// command while it runs.
#pragma once

#include "protocol/raid_protocol.h"

extern UINT8 gControllerCount;
extern const CHAR8* const* gControllerNames;
extern const CHAR8* gCurrentController;
extern const RAID_VERSION_TABLE* gVersionTable;
extern UINT8* gDiskSelection;

void ResetRunContext();
