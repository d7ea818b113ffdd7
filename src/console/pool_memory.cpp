// Pool memory of the image, taken from and given back to the boot services.
#include "pool_memory.h"

// Boot-services data, not cleared; null when the pool cannot give it.
VOID* AllocateMemory(UINTN Size) {
  VOID* Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID FreeMemory(VOID* Buffer) {
  // Ignored: the firmware refuses only what it never gave, and changes nothing.
  (void)gBS->FreePool(Buffer);
}
