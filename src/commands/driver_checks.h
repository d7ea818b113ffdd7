// The checks the commands make of the driver's answers for the controller
// they address, each printing its own refusal.
#pragma once

#include "commands/run_context.h"

// 0 for status 0; otherwise prints "ERROR: %s\n" with the driver's text for
// the status (asked of the run's controller) and returns 1.
UINT8 CheckDriverStatus(const RUN_CONTEXT* Run, UINT32 Status);

// 1 when the run's controller offers every operation the running command's
// descriptor needs; otherwise prints "ERROR: The EFI Driver does not offer
// %s\n" with the name of the first one missing and returns 0.
UINT8 RequireNeededOperations(const RUN_CONTEXT* Run);
