// Loading and starting a driver image from a file on a volume.
#pragma once

#include "../../platform/efi.h"

// Loads FileName ("\RaidSim.efi") from Volume and starts it: the driver's
// entry status, or why the image could not be loaded.
EFI_STATUS StartDriverImage(EFI_HANDLE Volume, const CHAR8* FileName);
