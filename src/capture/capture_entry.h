// The capture application's image entry, which firmware and the host runner
// start.
#pragma once

#include "platform/efi.h"

extern "C" EFI_STATUS EFIAPI RaidCaptureEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
