// The medium's launcher: its image entry and the two steps it takes.
#pragma once

#include "platform/efi.h"

extern "C" EFI_STATUS EFIAPI TolvekLaunchEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The device path of the file Path (a path from the root, "\EFI\BOOT\X.EFI")
// on the device the running image was loaded from, in pool memory the caller
// frees; null when that device has no device path or the pool is out.
EFI_DEVICE_PATH_PROTOCOL* OwnDeviceFilePath(EFI_HANDLE ImageHandle, const CHAR16* Path);

// Loads the image at FilePath and starts it with LoadOptions (a
// null-terminated command line, its program name first); the status the
// image returned, or why it could not be loaded.
EFI_STATUS StartWithOptions(EFI_HANDLE ImageHandle, EFI_DEVICE_PATH_PROTOCOL* FilePath, const CHAR16* LoadOptions);
