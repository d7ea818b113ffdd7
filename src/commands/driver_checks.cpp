// The checks the commands make of the driver's answers: a status with the
// driver's own text, and an operation the driver must offer.
#include "driver_checks.h"

#include "driver/raid_ops.h"
#include "frame/console.h"

UINT8 CheckDriverStatus(const RUN_CONTEXT* Run, UINT32 Status) {
  if (Status == 0) {
    return 0;
  }
  ConsolePrint("ERROR: %s\n", GetStatusText(Run->Controller, Status));
  return 1;
}

UINT8 RequireOperation(const RUN_CONTEXT* Run, UINTN Slot, const CHAR8* Name) {
  if (OffersOperation(Run->Controller, Slot)) {
    return 1;
  }
  ConsolePrint("ERROR: The EFI Driver does not offer %s\n", Name);
  return 0;
}
