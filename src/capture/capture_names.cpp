// Where a capture's file name leads: read as the shell's own commands read
// a name (a mapped file system such as FS1:, or the shell's current folder)
// through the shell's protocol, or under the legacy shell on the volume the
// image was started from, in the image's folder.
#include "platform/efi_shell.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "capture.h"

UINTN CaptureWideLength(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// The file-path nodes of a device path joined after the Length characters
// already in Text. A separator that ends one node and begins the next, or
// that the shell put after a current folder that ends in one, is taken
// once. False when the text does not fit.
static BOOLEAN FilePathText(const EFI_DEVICE_PATH_PROTOCOL* Node, CHAR16* Text, UINTN Length) {
  BOOLEAN Fits = 1;
  for (UINTN Nodes = 0; Node != nullptr && Node->Type != DEVICE_PATH_TYPE_END && Nodes < 64; Nodes++) {
    UINTN NodeLength = Node->Length[0] | (static_cast<UINTN>(Node->Length[1]) << 8);
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      break;
    }
    if (Node->Type == DEVICE_PATH_TYPE_MEDIA && Node->SubType == DEVICE_PATH_SUBTYPE_FILE_PATH) {
      const UINT8* Bytes = reinterpret_cast<const UINT8*>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
      UINTN Characters = (NodeLength - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / 2;
      for (UINTN I = 0; I < Characters; I++) {
        CHAR16 Char = static_cast<CHAR16>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
        if (Char == 0) {
          break;
        }
        if (Char == u'\\' && Length > 0 && Text[Length - 1] == u'\\') {
          continue;
        }
        if (Length + 2 >= CAPTURE_PATH_MAX) {
          Fits = 0;
          break;
        }
        Text[Length++] = Char;
      }
    }
    Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Node) + NodeLength);
  }
  Text[Length] = 0;
  return Fits;
}

// The folder of the image's file path, up to its last separator. A path
// the firmware does not give is the root.
static VOID ImageFolder(const EFI_DEVICE_PATH_PROTOCOL* Node, CHAR16* Folder) {
  (void)FilePathText(Node, Folder, 0);
  UINTN LastSeparator = 0;
  for (UINTN I = 0; Folder[I] != 0; I++) {
    if (Folder[I] == u'\\') {
      LastSeparator = I + 1;
    }
  }
  if (LastSeparator == 0 || Folder[0] != u'\\') {
    Folder[0] = u'\\';
    LastSeparator = 1;
  }
  Folder[LastSeparator] = 0;
}

// The image's volume and folder ("\dir\" or "\"), from its loaded-image
// protocol.
static EFI_STATUS FindImagePlace(EFI_HANDLE* Volume, CHAR16* Folder) {
  EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID**>(&Image),
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status) || Image == nullptr) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  *Volume = Image->DeviceHandle;
  ImageFolder(Image->FilePath, Folder);
  (void)gBS->CloseProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, gImageHandle, nullptr);
  return *Volume != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The name as the file protocol spells it, after the Length characters
// already in Wide: '/' is read as '\'. False when it does not fit or names
// no file: it is empty, ends in a separator, or holds two separators in a
// row (an empty folder name: file systems differ on what it names, and a
// capture is never to land in a place the user did not mean).
static BOOLEAN AppendName(const CHAR8* Name, CHAR16* Wide, UINTN Length) {
  UINTN Start = Length;
  for (UINTN I = 0; Name[I] != '\0'; I++) {
    CHAR8 Char = Name[I] == '/' ? '\\' : Name[I];
    if (Length + 1 >= CAPTURE_PATH_MAX || (Char == '\\' && Length > Start && Wide[Length - 1] == u'\\')) {
      return 0;
    }
    Wide[Length++] = static_cast<CHAR16>(static_cast<UINT8>(Char));
  }
  Wide[Length] = 0;
  return Length > Start && Wide[Length - 1] != u'\\';
}

// The temporary file's path fits beside the target whatever number it
// takes.
static BOOLEAN TemporaryFits(const CAPTURE_TARGET* Where) {
  return CaptureWideLength(Where->Target) + sizeof(CAPTURE_TEMPORARY_SUFFIX "99") <= CAPTURE_PATH_MAX;
}

// The legacy shell's way: the volume the image was started from, a name
// without a leading separator in the image's folder. A volume prefix
// ("FS1:") names another volume and is refused.
static BOOLEAN ImageTarget(const CHAR8* Path, CAPTURE_TARGET* Where) {
  CHAR16 Folder[CAPTURE_PATH_MAX];
  Where->ImageVolume = 1;
  EFI_STATUS Status = FindImagePlace(&Where->Volume, Folder);
  if (EFI_ERROR(Status)) {
    ConsolePrint("ERROR: The volume %s was started from cannot be found (%r).  Nothing was written.\n",
                 kCaptureFileName, Status);
    return 0;
  }
  UINTN Length = 0;
  if (Path[0] != '/' && Path[0] != '\\') {
    for (; Folder[Length] != 0; Length++) {
      Where->Target[Length] = Folder[Length];
    }
  }
  if (FindFirstOf(Path, ":") != nullptr || !AppendName(Path, Where->Target, Length) || !TemporaryFits(Where)) {
    ConsolePrint("ERROR: %s is not a file name on the volume of %s.  Nothing was written.\n", Where->Shown,
                 kCaptureFileName);
    return 0;
  }
  return 1;
}

// A name the shell could not place: on a file system it has not mapped
// (the part up to the first ':'), or, relative to its current folder, on
// none it can open.
static VOID SayNotMapped(const CHAR8* Path, const CHAR8* Shown) {
  const CHAR8* Colon = FindFirstOf(Path, ":");
  if (Colon == nullptr) {
    ConsolePrint("ERROR: Could not write %s: the shell finds no file system for it.  Nothing was written.\n", Shown);
    return;
  }
  CHAR8 Map[16];
  UINTN Length = static_cast<UINTN>(Colon - Path) + 1;
  if (Length >= sizeof(Map)) {
    ConsolePrint("ERROR: %s is not a file name.  Nothing was written.\n", Shown);
    return;
  }
  for (UINTN I = 0; I < Length; I++) {
    Map[I] = Path[I];
  }
  Map[Length] = '\0';
  ConsolePrint("ERROR: Could not write %s: no file system is mapped as %s.  Nothing was written.\n", Shown, Map);
}

// The shell's way, as its own commands name files: "FS1:\dir\file" on a
// mapped file system, a name relative to the shell's current folder, and
// one with a leading separator from the root of the current folder's file
// system. The shell turns the name into a device path; the file system is
// the handle that path leads to, the rest of the path the file on it.
static BOOLEAN ShellTarget(EFI_SHELL_PROTOCOL* Shell, const CHAR8* Path, CAPTURE_TARGET* Where) {
  CHAR16 Name[CAPTURE_PATH_MAX];
  Where->ImageVolume = 0;
  if (!AppendName(Path, Name, 0) || Name[CaptureWideLength(Name) - 1] == u':') {
    ConsolePrint("ERROR: %s is not a file name.  Nothing was written.\n", Where->Shown);
    return 0;
  }
  EFI_DEVICE_PATH_PROTOCOL* Resolved = Shell->GetDevicePathFromFilePath(Name);
  EFI_DEVICE_PATH_PROTOCOL* Rest = Resolved;
  EFI_STATUS Status = Resolved == nullptr
                          ? EFI_NOT_FOUND
                          : gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &Rest, &Where->Volume);
  BOOLEAN Fits = 0;
  if (!EFI_ERROR(Status)) {
    Where->Target[0] = u'\\';  // a node without one ("FS1:name") starts at the root
    Fits = FilePathText(Rest, Where->Target, 1);
  }
  if (Resolved != nullptr) {
    FreeMemory(Resolved);
  }
  if (EFI_ERROR(Status)) {
    SayNotMapped(Path, Where->Shown);
    return 0;
  }
  UINTN Length = CaptureWideLength(Where->Target);
  if (!Fits || Where->Target[Length - 1] == u'\\' || !TemporaryFits(Where)) {
    ConsolePrint("ERROR: %s is not a file name.  Nothing was written.\n", Where->Shown);
    return 0;
  }
  return 1;
}

// The shell's protocol when it offers what names a file; null under the
// legacy shell.
static EFI_SHELL_PROTOCOL* FindShell() {
  EFI_SHELL_PROTOCOL* Shell = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, reinterpret_cast<VOID**>(&Shell))) ||
      Shell == nullptr || Shell->GetCurDir == nullptr || Shell->GetDevicePathFromFilePath == nullptr) {
    return nullptr;
  }
  return Shell;
}

// Under the shell's protocol a name is the shell's; without a current
// folder the shell places only names of a mapped file system, and the
// others stay beside the image, as under the legacy shell. Null when the
// name stays beside the image.
static EFI_SHELL_PROTOCOL* ShellReading(const CHAR8* Path, BOOLEAN BesideImage) {
  EFI_SHELL_PROTOCOL* Shell = BesideImage ? nullptr : FindShell();
  if (Shell != nullptr && (FindFirstOf(Path, ":") != nullptr || Shell->GetCurDir(nullptr) != nullptr)) {
    return Shell;
  }
  return nullptr;
}

BOOLEAN CaptureFindTarget(const CHAR8* Path, BOOLEAN BesideImage, CAPTURE_TARGET* Where) {
  Where->Shown = CaptureShownName(Path, Where->ShownBuffer);
  EFI_SHELL_PROTOCOL* Shell = ShellReading(Path, BesideImage);
  return Shell != nullptr ? ShellTarget(Shell, Path, Where) : ImageTarget(Path, Where);
}

// Beside the image a name ending in a separator stays refused, as before:
// only the shell's names name folders.
BOOLEAN CaptureNamesFolder(const CHAR8* Path, BOOLEAN BesideImage) {
  UINTN Length = TextLength(Path);
  if (Length == 0 || FindFirstOf(Path + Length - 1, ":\\/") == nullptr) {
    return 0;
  }
  return ShellReading(Path, BesideImage) != nullptr;
}
