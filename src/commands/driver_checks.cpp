// The checks the commands make of the driver's answers: a status with the
// driver's own text, and the operations a command's descriptor needs.
#include "driver_checks.h"

#include "driver/raid_ops.h"
#include "frame/console.h"

RUN_RESULT CheckDriverStatus(const RUN_CONTEXT* Run, UINT32 Status) {
  if (Status == 0) {
    return RUN_DONE;
  }
  ConsolePrint("ERROR: %s\n", GetStatusText(Run->Controller, Status));
  return RUN_FAILED;
}

RUN_RESULT RequireNeededOperations(const RUN_CONTEXT* Run) {
  for (UINT8 Index = 0; Index < Run->Command->NeedCount; Index++) {
    const OPERATION_NEED& Need = Run->Command->Needs[Index];
    if (!OffersOperation(Run->Controller, Need.Slot)) {
      ConsolePrint("ERROR: The EFI Driver does not offer %s\n", Need.Name);
      return RUN_REFUSED;
    }
  }
  return RUN_DONE;
}
