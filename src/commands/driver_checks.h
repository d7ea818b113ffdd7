// The checks the commands make of the driver's answers for the controller
// they address, each printing its own refusal.
#pragma once

#include "commands/run_context.h"

// 0 for status 0; otherwise prints "ERROR: %s\n" with the driver's text for
// the status (asked of the run's controller) and returns 1.
UINT8 CheckDriverStatus(const RUN_CONTEXT* Run, UINT32 Status);

// 1 when the run's controller offers the operation in Slot; otherwise prints
// "ERROR: The EFI Driver does not offer %s\n" with Name and returns 0. For
// the changing operations whose empty-slot value would read as success or
// as a made-up answer.
UINT8 RequireOperation(const RUN_CONTEXT* Run, UINTN Slot, const CHAR8* Name);
