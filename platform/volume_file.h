// Whole-file reads and writes on a volume's simple file system: the
// simulated driver keeps its scenario on the volume it was loaded from, its
// control application copies case scenarios beside it, and the capture
// application writes its scenario file.
#pragma once

#include "efi.h"

struct EFI_FILE_PROTOCOL;

// Longest path, in characters, that the helpers accept.
#define VOLUME_PATH_MAX 260

// The device handle of the volume that the image ImageHandle was loaded
// from, or null when the firmware does not say.
EFI_HANDLE ImageVolumeHandle(EFI_HANDLE ImageHandle);

// Reads the whole file Path (8-bit, "\dir\name") into a new pool buffer with
// a NUL after the last byte. The caller frees *Data with FreePool. Returns
// EFI_NOT_FOUND when the file does not exist.
EFI_STATUS ReadVolumeFile(EFI_HANDLE Volume, const CHAR8* Path, CHAR8** Data, UINTN* Length);

// The root folder of the volume's file system; the caller closes it.
EFI_STATUS OpenVolumeRoot(EFI_HANDLE Volume, EFI_FILE_PROTOCOL** Root);

// Writes all Length bytes of Data at the file's position and flushes them;
// a write that takes nothing more is a full volume.
EFI_STATUS WriteWholeFile(EFI_FILE_PROTOCOL* File, const CHAR8* Data, UINTN Length);

// Replaces the file Path with exactly Length bytes of Data: any old file is
// deleted first, so no stale bytes of a longer one remain. The directory of
// the file is created when it is missing.
EFI_STATUS WriteVolumeFile(EFI_HANDLE Volume, const CHAR8* Path, const CHAR8* Data, UINTN Length);
