// The shell's protocol, as far as a command names files through it: the
// current folder and the device path of a file name, read as the UEFI
// Shell reads it. FS0: is the image's volume, FS1: the second volume when
// there is one; a name without a ':' is joined to the current folder with a
// separator between (so "FS0:\" and "x" give "FS0:\\x", as the shell gives
// them), a leading separator starting from the root of the current folder's
// file system. The device path is pool memory the caller frees. The members
// nothing here needs are left empty: a call of one is a fault of the image.
#include <algorithm>
#include <cctype>

#include "host_internal.h"

namespace {

EFI_SHELL_PROTOCOL gShell;
std::u16string gCurrentFolder;  // empty: none

std::u16string Wide(const std::string& Text) {
  std::u16string Out;
  for (char Char : Text) {
    Out += static_cast<char16_t>(static_cast<unsigned char>(Char));
  }
  return Out;
}

const CHAR16* EFIAPI GetCurDir(const CHAR16* FileSystemMapping) {
  return FileSystemMapping == nullptr && !gCurrentFolder.empty()
             ? reinterpret_cast<const CHAR16*>(gCurrentFolder.c_str())
             : nullptr;
}

// The volume a map name ("fs1:", any letter case) stands for.
const EFI_DEVICE_PATH_PROTOCOL* VolumeOfMap(const std::u16string& Map) {
  if (Map.size() != 4 || std::toupper(Map[0] & 0x7F) != 'F' || std::toupper(Map[1] & 0x7F) != 'S' || Map[2] < u'0' ||
      Map[2] > u'9' || Map[3] != u':') {
    return nullptr;
  }
  return HostVolumeDevicePath(static_cast<unsigned>(Map[2] - u'0'));
}

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(Path);
  UINTN Size = 0;
  while (Bytes[Size] != DEVICE_PATH_TYPE_END) {
    Size += Bytes[Size + 2] | (static_cast<UINTN>(Bytes[Size + 3]) << 8);
  }
  return Size;  // without the end node
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromFilePath(const CHAR16* Path) {
  if (Path == nullptr) {
    return nullptr;
  }
  std::u16string Name;
  for (UINTN I = 0; Path[I] != 0 && I < 4096; I++) {
    Name += Path[I];
  }
  size_t Colon = Name.find(u':');
  if (Colon == std::u16string::npos) {
    if (gCurrentFolder.empty()) {
      return nullptr;
    }
    std::u16string Folder = gCurrentFolder;
    if (!Name.empty() && Name[0] == u'\\') {
      Folder = Folder.substr(0, Folder.find(u':') + 1);  // the file system's root
      Name.erase(0, 1);
    }
    return GetDevicePathFromFilePath(reinterpret_cast<const CHAR16*>((Folder + u"\\" + Name).c_str()));
  }
  const EFI_DEVICE_PATH_PROTOCOL* Volume = VolumeOfMap(Name.substr(0, Colon + 1));
  if (Volume == nullptr) {
    return nullptr;
  }
  std::u16string File = Name.substr(Colon + 1);
  UINTN VolumeSize = DevicePathSize(Volume);
  UINTN NodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL) + (File.size() + 1) * sizeof(CHAR16);
  UINT8* Out = nullptr;
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, VolumeSize + NodeSize + sizeof(EFI_DEVICE_PATH_PROTOCOL),
                                 reinterpret_cast<VOID**>(&Out)))) {
    return nullptr;
  }
  std::copy_n(reinterpret_cast<const UINT8*>(Volume), VolumeSize, Out);
  UINT8* Node = Out + VolumeSize;
  Node[0] = DEVICE_PATH_TYPE_MEDIA;
  Node[1] = DEVICE_PATH_SUBTYPE_FILE_PATH;
  Node[2] = static_cast<UINT8>(NodeSize & 0xFF);
  Node[3] = static_cast<UINT8>(NodeSize >> 8);
  for (size_t I = 0; I <= File.size(); I++) {
    char16_t Char = I < File.size() ? File[I] : 0;
    Node[4 + 2 * I] = static_cast<UINT8>(Char & 0xFF);
    Node[5 + 2 * I] = static_cast<UINT8>(Char >> 8);
  }
  UINT8* End = Node + NodeSize;
  End[0] = DEVICE_PATH_TYPE_END;
  End[1] = DEVICE_PATH_SUBTYPE_END_ENTIRE;
  End[2] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
  End[3] = 0;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Out);
}

}  // namespace

void HostShellReset(const std::string& CurrentFolder) {
  gCurrentFolder = Wide(CurrentFolder);
  gShell = EFI_SHELL_PROTOCOL{};
  gShell.GetCurDir = GetCurDir;
  gShell.GetDevicePathFromFilePath = GetDevicePathFromFilePath;
  gShell.MajorVersion = 2;
  gShell.MinorVersion = 2;
}

EFI_SHELL_PROTOCOL* HostShellProtocol() {
  return &gShell;
}
