// Pool memory of the image: boot-services data, not cleared.
#pragma once

#include "platform/efi.h"

VOID* AllocateMemory(UINTN Size);
VOID FreeMemory(VOID* Buffer);
