// Loading an image from a file on a volume, and starting a driver image.
#pragma once

#include "platform/efi.h"

// Loads FileName ("\TolvekSata.efi") from Volume, the current image as its
// parent; *Image receives the new image's handle. The status of LoadImage,
// or EFI_NOT_FOUND when the volume has no usable device path.
EFI_STATUS LoadVolumeImage(EFI_HANDLE Volume, const CHAR8* FileName, EFI_HANDLE* Image);

// Loads FileName ("\RaidSim.efi") from Volume and starts it: the driver's
// entry status, or why the image could not be loaded.
EFI_STATUS StartDriverImage(EFI_HANDLE Volume, const CHAR8* FileName);
