// Starts an image with a command line of the launcher's choosing: the
// image's load options are set between LoadImage and StartImage, where the
// image reads them when it starts.
#include "launcher/launcher.h"

EFI_STATUS StartWithOptions(EFI_HANDLE ImageHandle, EFI_DEVICE_PATH_PROTOCOL* FilePath, const CHAR16* LoadOptions) {
  EFI_HANDLE Child = nullptr;
  EFI_STATUS Status = gBS->LoadImage(false, ImageHandle, FilePath, nullptr, 0, &Child);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID* Interface = nullptr;
  Status = gBS->HandleProtocol(Child, &gEfiLoadedImageProtocolGuid, &Interface);
  if (EFI_ERROR(Status)) {
    (void)gBS->UnloadImage(Child);
    return Status;
  }
  UINTN Chars = 0;
  while (LoadOptions[Chars] != u'\0') {
    Chars++;
  }
  EFI_LOADED_IMAGE_PROTOCOL* Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Interface);
  Loaded->LoadOptions = const_cast<CHAR16*>(LoadOptions);
  Loaded->LoadOptionsSize = static_cast<UINT32>((Chars + 1) * sizeof(CHAR16));
  // The image is unloaded by the firmware when it returns from StartImage.
  return gBS->StartImage(Child, nullptr, nullptr);
}
