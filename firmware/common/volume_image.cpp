// Loading images from the volume an application runs from: the simulated
// driver, as the shell's "load" command would, and the application an old
// shell starts.
#include "volume_image.h"

#include "platform/efi_file.h"
#include "frame/pool_memory.h"

// A device path longer than this is not one the firmware made for a disk.
#define DEVICE_PATH_SIZE_MAX 4096u

static UINT16 NodeLength(const UINT8* Node) { return static_cast<UINT16>(Node[2] | (Node[3] << 8)); }

// The bytes of a device path before its end node; 0 when it is malformed.
static UINTN DevicePathPrefixSize(const UINT8* Path) {
  UINTN Size = 0;
  while (Size + 4 <= DEVICE_PATH_SIZE_MAX) {
    const UINT8* Node = Path + Size;
    if (Node[0] == DEVICE_PATH_TYPE_END && Node[1] == DEVICE_PATH_SUBTYPE_END_ENTIRE) {
      return Size;
    }
    if (NodeLength(Node) < 4) {
      return 0;
    }
    Size += NodeLength(Node);
  }
  return 0;
}

static VOID PutNode(UINT8* Node, UINT8 Type, UINT8 SubType, UINTN Length) {
  Node[0] = Type;
  Node[1] = SubType;
  Node[2] = static_cast<UINT8>(Length & 0xFF);
  Node[3] = static_cast<UINT8>(Length >> 8);
}

// The volume's device path followed by a file-path node for FileName; the
// caller frees it. Null when the volume has no usable path or memory is out.
static EFI_DEVICE_PATH_PROTOCOL* FileDevicePath(EFI_HANDLE Volume, const CHAR8* FileName) {
  VOID* Found = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Volume, &gEfiDevicePathProtocolGuid, &Found, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  const UINT8* VolumePath = static_cast<const UINT8*>(Found);
  UINTN NameLength = 0;
  while (FileName[NameLength] != '\0') {
    NameLength++;
  }
  const UINTN PrefixSize = DevicePathPrefixSize(VolumePath);
  const UINTN FileNodeSize = 4 + (NameLength + 1) * 2;
  UINT8* Path = nullptr;
  if (PrefixSize != 0 && FileNodeSize <= 0xFFFF) {
    Path = static_cast<UINT8*>(AllocateMemory(PrefixSize + FileNodeSize + 4));
  }
  if (Path != nullptr) {
    for (UINTN I = 0; I < PrefixSize; I++) {
      Path[I] = VolumePath[I];
    }
    UINT8* FileNode = Path + PrefixSize;
    PutNode(FileNode, DEVICE_PATH_TYPE_MEDIA, DEVICE_PATH_SUBTYPE_FILE_PATH, FileNodeSize);
    // The name is UCS-2, little-endian, written byte by byte: the node
    // need not be aligned.
    for (UINTN I = 0; I <= NameLength; I++) {
      FileNode[4 + 2 * I] = static_cast<UINT8>(FileName[I]);
      FileNode[5 + 2 * I] = 0;
    }
    PutNode(FileNode + FileNodeSize, DEVICE_PATH_TYPE_END, DEVICE_PATH_SUBTYPE_END_ENTIRE, 4);
  }
  (void)gBS->CloseProtocol(Volume, &gEfiDevicePathProtocolGuid, gImageHandle, nullptr);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
}

EFI_STATUS LoadVolumeImage(EFI_HANDLE Volume, const CHAR8* FileName, EFI_HANDLE* Image) {
  *Image = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Path = FileDevicePath(Volume, FileName);
  if (Path == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = gBS->LoadImage(/*BootPolicy*/ 0, gImageHandle, Path, nullptr, 0, Image);
  FreeMemory(Path);
  return Status;
}

EFI_STATUS StartDriverImage(EFI_HANDLE Volume, const CHAR8* FileName) {
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status = LoadVolumeImage(Volume, FileName, &Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A driver whose entry fails is unloaded by the firmware itself.
  return gBS->StartImage(Image, nullptr, nullptr);
}
