// The checks the commands make of the driver's answers for the controller
// they address, each printing its own refusal.
#pragma once

#include "commands/run_context.h"

// RUN_DONE for status 0; otherwise prints "ERROR: %s\n" with the driver's
// text for the status (asked of the run's controller) and returns RUN_FAILED.
RUN_RESULT CheckDriverStatus(const RUN_CONTEXT* Run, UINT32 Status);

// RUN_DONE when the run's controller offers every operation the running
// command's descriptor needs; otherwise prints "ERROR: The EFI Driver does
// not offer %s\n" with the name of the first one missing and returns
// RUN_REFUSED.
RUN_RESULT RequireNeededOperations(const RUN_CONTEXT* Run);
