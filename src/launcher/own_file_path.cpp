// The device path of a file on the launcher's own device: the device's path
// with a file path node appended, so LoadImage reads the file from the
// medium the firmware booted and from no other disk.
#include "launcher/launcher.h"

#include "frame/pool_memory.h"
#include "platform/efi_file.h"

#define DEVICE_PATH_END_TYPE 0x7F
#define DEVICE_PATH_END_ENTIRE 0xFF
#define MEDIA_DEVICE_PATH 0x04
#define MEDIA_FILEPATH_DP 0x04
#define DEVICE_PATH_NODE_HEADER 4u

static UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return static_cast<UINTN>(Node->Length[0]) | (static_cast<UINTN>(Node->Length[1]) << 8);
}

// The bytes of Path before its end node. A node shorter than its header
// ends the walk: a broken path is taken only as far as it is whole.
static UINTN PathBytesBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Size = 0;
  const UINT8* At = reinterpret_cast<const UINT8*>(Path);
  for (;;) {
    const EFI_DEVICE_PATH_PROTOCOL* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(At + Size);
    if (Node->Type == DEVICE_PATH_END_TYPE || NodeLength(Node) < DEVICE_PATH_NODE_HEADER) {
      return Size;
    }
    Size += NodeLength(Node);
  }
}

static void SetNode(UINT8* At, UINT8 Type, UINT8 SubType, UINTN Length) {
  At[0] = Type;
  At[1] = SubType;
  At[2] = static_cast<UINT8>(Length & 0xFF);
  At[3] = static_cast<UINT8>(Length >> 8);
}

EFI_DEVICE_PATH_PROTOCOL* OwnDeviceFilePath(EFI_HANDLE ImageHandle, const CHAR16* Path) {
  VOID* Interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, &Interface))) {
    return nullptr;
  }
  const EFI_HANDLE Device = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Interface)->DeviceHandle;
  Interface = nullptr;
  if (Device == nullptr || EFI_ERROR(gBS->HandleProtocol(Device, &gEfiDevicePathProtocolGuid, &Interface))) {
    return nullptr;
  }
  const UINT8* DevicePath = static_cast<const UINT8*>(Interface);
  const UINTN DeviceBytes = PathBytesBeforeEnd(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Interface));
  UINTN PathChars = 0;
  while (Path[PathChars] != u'\0') {
    PathChars++;
  }
  const UINTN FileNode = DEVICE_PATH_NODE_HEADER + (PathChars + 1) * sizeof(CHAR16);
  UINT8* Result = static_cast<UINT8*>(AllocateMemory(DeviceBytes + FileNode + DEVICE_PATH_NODE_HEADER));
  if (Result == nullptr) {
    return nullptr;
  }
  for (UINTN I = 0; I < DeviceBytes; I++) {
    Result[I] = DevicePath[I];
  }
  UINT8* Node = Result + DeviceBytes;
  SetNode(Node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FileNode);
  for (UINTN I = 0; I <= PathChars; I++) {
    Node[DEVICE_PATH_NODE_HEADER + 2 * I] = static_cast<UINT8>(Path[I] & 0xFF);
    Node[DEVICE_PATH_NODE_HEADER + 2 * I + 1] = static_cast<UINT8>(Path[I] >> 8);
  }
  SetNode(Node + FileNode, DEVICE_PATH_END_TYPE, DEVICE_PATH_END_ENTIRE, DEVICE_PATH_NODE_HEADER);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Result);
}
