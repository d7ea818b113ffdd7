// Pool memory of the image, taken from and given back to the boot services.
#include "pool_memory.h"

// Boot-services data, not cleared; null when the pool cannot give it. A
// request for no bytes asks for one: firmwares differ on an empty block (one
// gives a block, another succeeds and gives none), and a null block here is
// a failure to every caller, as a driver without disk slots is not.
VOID* AllocateMemory(UINTN Size) {
  VOID* Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size == 0 ? 1 : Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID FreeMemory(VOID* Buffer) {
  // Ignored: the firmware refuses only what it never gave, and changes nothing.
  (void)gBS->FreePool(Buffer);
}
