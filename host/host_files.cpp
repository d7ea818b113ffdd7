// The volumes of a run: the one an image is started from, a simple file
// system whose root is the host's own root folder, so a path an image
// writes is a path of the host ("\tmp\a.scn" is /tmp/a.scn), and on request
// a second one whose root is a folder of the host. The image's file path
// lies in the host's current folder. Each volume has a device path of its
// own (a vendor node), so a device path leads back to it. Names are read
// as EDK II's FAT driver reads them: "." and "..", never above the volume's
// root, no empty folder name, none of the characters FAT refuses. The
// image's volume can be made read-only, the volumes given a number of free
// bytes or made to refuse renames, GetInfo or Write made to fail, and every
// file handle must be closed by the end of the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/efi_file.h"
#include "host_internal.h"

namespace {

// The protocol is the first member: the protocol's address is the record.
struct HOST_VOLUME {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Protocol;
  std::string Root;  // the host folder of its root; "" the host's root
  bool ReadOnly = false;
  EFI_HANDLE Handle = nullptr;
  std::vector<UINT8> DevicePath;
};

// The protocol is the first member: the image's handle is the record.
struct HOST_FILE {
  EFI_FILE_PROTOCOL Protocol;
  HOST_VOLUME* Volume = nullptr;
  std::string Path;  // of the host
  bool Directory = false;
  int Descriptor = -1;
};

HOST_VOLUME gVolumes[HOST_VOLUME_COUNT];
unsigned gVolumeCount = 0;
std::set<HOST_FILE*> gOpenFiles;
long long gFreeBytes = -1;  // -1: as much as the host has
bool gRefusesRename = false;  // as U-Boot's UEFI, which renames nothing
EFI_STATUS gRenameRefusal = EFI_ACCESS_DENIED;
EFI_STATUS gGetInfoFailure = EFI_SUCCESS;
EFI_STATUS gWriteFailure = EFI_SUCCESS;
std::vector<UINT8> gImagePath;  // the image's file-path device path

HOST_FILE* FileOf(EFI_FILE_PROTOCOL* This) {
  HOST_FILE* File = reinterpret_cast<HOST_FILE*>(This);
  return gOpenFiles.count(File) != 0 ? File : nullptr;
}

std::string HostPathOf(const std::u16string& Name) {
  std::string Path;
  for (char16_t Char : Name) {
    Path += Char == u'\\' ? '/' : static_cast<char>(Char & 0xFF);
  }
  return Path;
}

std::u16string WideOf(const CHAR16* Text) {
  std::u16string Wide;
  for (UINTN I = 0; Text != nullptr && Text[I] != 0 && I < 4096; I++) {
    Wide += Text[I];
  }
  return Wide;
}

// The names of the folders from the volume's root down to the host path
// Path, which lies on the volume.
std::vector<std::string> PlaceOf(const HOST_VOLUME* Volume, const std::string& Path) {
  std::vector<std::string> Names;
  const std::string Rest = Path.substr(std::min(Volume->Root.size(), Path.size()));
  for (size_t At = 0; At < Rest.size();) {
    size_t Next = std::min(Rest.find('/', At), Rest.size());
    if (Next > At) {
      Names.push_back(Rest.substr(At, Next - At));
    }
    At = Next + 1;
  }
  return Names;
}

// One name between separators as EDK II's FAT driver keeps it: without
// blanks before it and blanks and dots after it. False for one that is then
// empty or holds a character a FAT name cannot: a control character or one
// of " * / : < > ? \ |.
bool FatName(const std::u16string& Component, std::string* Kept) {
  const size_t Start = Component.find_first_not_of(u' ');
  const size_t End = Component.find_last_not_of(u" .");
  if (Start == std::u16string::npos || End == std::u16string::npos || End < Start) {
    return false;
  }
  for (size_t I = Start; I <= End; I++) {
    if (Component[I] < 0x20 || std::u16string(u"\"*/:<>?\\|").find(Component[I]) != std::u16string::npos) {
      return false;
    }
  }
  *Kept = HostPathOf(Component.substr(Start, End - Start + 1));
  return true;
}

// The host path of Name opened from the folder From (a host path on the
// volume), as EDK II's FAT driver reads a name: from the root after a
// leading separator, "." the folder itself, ".." its parent. ".." above the
// root, two separators in a row (an empty name) and a name FAT refuses are
// EFI_INVALID_PARAMETER, as that driver answers; one separator at the end
// stays (a folder is meant).
EFI_STATUS HostPathOfName(const HOST_VOLUME* Volume, const std::string& From, std::u16string Name,
                          std::string* Path) {
  const bool FromRoot = !Name.empty() && Name[0] == u'\\';
  std::vector<std::string> Names = FromRoot ? std::vector<std::string>{} : PlaceOf(Volume, From);
  if (FromRoot) {
    Name.erase(0, 1);
  }
  const bool Trailing = !Name.empty() && Name.back() == u'\\';
  if (Trailing) {
    Name.pop_back();
  }
  for (size_t At = 0; !Name.empty() && At <= Name.size();) {
    const size_t Next = std::min(Name.find(u'\\', At), Name.size());
    const std::u16string Component = Name.substr(At, Next - At);
    std::string Kept;
    if (Component == u"..") {
      if (Names.empty()) {
        return EFI_INVALID_PARAMETER;
      }
      Names.pop_back();
    } else if (Component != u".") {
      if (!FatName(Component, &Kept)) {
        return EFI_INVALID_PARAMETER;
      }
      Names.push_back(Kept);
    }
    At = Next + 1;
  }
  *Path = Volume->Root;
  for (const std::string& Folder : Names) {
    *Path += "/" + Folder;
  }
  if (Path->empty() || (Trailing && !Names.empty())) {
    *Path += "/";
  }
  return EFI_SUCCESS;
}

EFI_STATUS StatusOfErrno() {
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return EFI_NOT_FOUND;
    case EACCES:
    case EPERM:
      return EFI_ACCESS_DENIED;
    case EROFS:
      return EFI_WRITE_PROTECTED;
    case ENOSPC:
      return EFI_VOLUME_FULL;
    default:
      return EFI_DEVICE_ERROR;
  }
}

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const CHAR16* FileName,
                           UINT64 OpenMode, UINT64 Attributes);

EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Descriptor >= 0) {
    close(File->Descriptor);
  }
  gOpenFiles.erase(File);
  delete File;
  return EFI_SUCCESS;
}

// Closes the handle whatever it answers, as the file protocol does.
EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool Deleted = !File->Volume->ReadOnly && !File->Directory && unlink(File->Path.c_str()) == 0;
  (void)FileClose(This);
  return Deleted ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || BufferSize == nullptr || File->Directory) {
    return File != nullptr && File->Directory ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
  }
  ssize_t Got = read(File->Descriptor, Buffer, *BufferSize);
  if (Got < 0) {
    return StatusOfErrno();
  }
  *BufferSize = static_cast<UINTN>(Got);
  return EFI_SUCCESS;
}

// A full volume takes what still fits and answers EFI_VOLUME_FULL.
EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || BufferSize == nullptr || File->Directory) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Volume->ReadOnly) {
    return EFI_WRITE_PROTECTED;
  }
  if (gWriteFailure != EFI_SUCCESS) {
    *BufferSize = 0;
    return gWriteFailure;
  }
  UINTN Wanted = *BufferSize;
  UINTN Fits = gFreeBytes >= 0 && static_cast<unsigned long long>(gFreeBytes) < Wanted
                   ? static_cast<UINTN>(gFreeBytes)
                   : Wanted;
  ssize_t Written = Fits == 0 ? 0 : write(File->Descriptor, Buffer, Fits);
  if (Written < 0) {
    *BufferSize = 0;
    return StatusOfErrno();
  }
  *BufferSize = static_cast<UINTN>(Written);
  if (gFreeBytes >= 0) {
    gFreeBytes -= Written;
  }
  return static_cast<UINTN>(Written) < Wanted ? EFI_VOLUME_FULL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || Position == nullptr || File->Directory) {
    return EFI_UNSUPPORTED;
  }
  off_t At = lseek(File->Descriptor, 0, SEEK_CUR);
  *Position = static_cast<UINT64>(At < 0 ? 0 : At);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || File->Directory) {
    return EFI_UNSUPPORTED;
  }
  off_t At = Position == ~0ull ? lseek(File->Descriptor, 0, SEEK_END)
                               : lseek(File->Descriptor, static_cast<off_t>(Position), SEEK_SET);
  return At < 0 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN* BufferSize,
                              VOID* Buffer) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || BufferSize == nullptr || !EfiGuidEqual(InformationType, &gEfiFileInfoGuid)) {
    return File == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
  }
  if (gGetInfoFailure != EFI_SUCCESS) {
    if (Buffer != nullptr) {
      std::memset(Buffer, 0xFF, *BufferSize);
    }
    return gGetInfoFailure;
  }
  struct stat Stat;
  if (stat(File->Path.c_str(), &Stat) != 0) {
    return StatusOfErrno();
  }
  std::string Leaf = File->Path.substr(File->Path.find_last_of('/') + 1);
  UINTN Needed = offsetof(EFI_FILE_INFO, FileName) + (Leaf.size() + 1) * sizeof(CHAR16);
  if (*BufferSize < Needed || Buffer == nullptr) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_FILE_INFO* Info = static_cast<EFI_FILE_INFO*>(Buffer);
  std::memset(Info, 0, Needed);
  Info->Size = Needed;
  Info->FileSize = static_cast<UINT64>(Stat.st_size);
  Info->PhysicalSize = static_cast<UINT64>(Stat.st_size);
  Info->Attribute = File->Directory ? EFI_FILE_DIRECTORY : 0;
  for (size_t I = 0; I < Leaf.size(); I++) {
    Info->FileName[I] = static_cast<CHAR16>(static_cast<unsigned char>(Leaf[I]));
  }
  Info->FileName[Leaf.size()] = 0;
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

// Only a rename is served: a new name in the same folder, or a whole path
// from the root when it begins with a separator, read as Open reads a name.
// A volume that refuses renames answers EFI_ACCESS_DENIED as U-Boot's UEFI
// does, or what the request says.
EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN BufferSize,
                              VOID* Buffer) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr || Buffer == nullptr || !EfiGuidEqual(InformationType, &gEfiFileInfoGuid) ||
      BufferSize < offsetof(EFI_FILE_INFO, FileName) + sizeof(CHAR16)) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Volume->ReadOnly) {
    return EFI_WRITE_PROTECTED;
  }
  const EFI_FILE_INFO* Info = static_cast<const EFI_FILE_INFO*>(Buffer);
  std::u16string Name = WideOf(Info->FileName);
  if (Name.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  std::string Folder = File->Path.substr(0, File->Path.find_last_of('/'));
  std::string NewPath;
  EFI_STATUS Named = HostPathOfName(File->Volume, Folder, Name, &NewPath);
  if (EFI_ERROR(Named)) {
    return Named;
  }
  if (NewPath == File->Path) {
    return EFI_SUCCESS;
  }
  if (gRefusesRename) {
    return gRenameRefusal;
  }
  struct stat Stat;
  if (stat(NewPath.c_str(), &Stat) == 0) {
    return EFI_ACCESS_DENIED;  // as FAT answers for a name in use
  }
  if (rename(File->Path.c_str(), NewPath.c_str()) != 0) {
    return StatusOfErrno();
  }
  File->Path = NewPath;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This) {
  HOST_FILE* File = FileOf(This);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return File->Directory || fsync(File->Descriptor) == 0 ? EFI_SUCCESS : StatusOfErrno();
}

HOST_FILE* NewFile(HOST_VOLUME* Volume, const std::string& Path, bool Directory, int Descriptor) {
  HOST_FILE* File = new HOST_FILE;
  File->Volume = Volume;
  File->Protocol = EFI_FILE_PROTOCOL{0x00010000, FileOpen,    FileClose,       FileDelete,
                                     FileRead,   FileWrite,   FileGetPosition, FileSetPosition,
                                     FileGetInfo, FileSetInfo, FileFlush};
  File->Path = Path;
  File->Directory = Directory;
  File->Descriptor = Descriptor;
  gOpenFiles.insert(File);
  return File;
}

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const CHAR16* FileName,
                           UINT64 OpenMode, UINT64 Attributes) {
  HOST_FILE* From = FileOf(This);
  if (From == nullptr || NewHandle == nullptr || FileName == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::string Path;
  EFI_STATUS Named = HostPathOfName(From->Volume, From->Path, WideOf(FileName), &Path);
  if (EFI_ERROR(Named)) {
    return Named;
  }
  bool Writes = (OpenMode & EFI_FILE_MODE_WRITE) != 0;
  bool Creates = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  struct stat Stat;
  bool There = stat(Path.c_str(), &Stat) == 0;
  if (From->Volume->ReadOnly && Writes) {
    return There ? EFI_WRITE_PROTECTED : (Creates ? EFI_WRITE_PROTECTED : EFI_NOT_FOUND);
  }
  if (There && S_ISDIR(Stat.st_mode)) {
    *NewHandle = &NewFile(From->Volume, Path, true, -1)->Protocol;
    return EFI_SUCCESS;
  }
  if (!There && Creates && (Attributes & EFI_FILE_DIRECTORY) != 0) {
    if (mkdir(Path.c_str(), 0755) != 0) {
      return StatusOfErrno();
    }
    *NewHandle = &NewFile(From->Volume, Path, true, -1)->Protocol;
    return EFI_SUCCESS;
  }
  int Flags = (Writes ? O_RDWR : O_RDONLY) | (Creates ? O_CREAT : 0);
  int Descriptor = open(Path.c_str(), Flags, 0644);
  if (Descriptor < 0) {
    return StatusOfErrno();
  }
  *NewHandle = &NewFile(From->Volume, Path, false, Descriptor)->Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root) {
  HOST_VOLUME* Volume = nullptr;
  for (unsigned I = 0; I < gVolumeCount; I++) {
    if (This == &gVolumes[I].Protocol) {
      Volume = &gVolumes[I];
    }
  }
  if (Root == nullptr || Volume == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Root = &NewFile(Volume, Volume->Root, true, -1)->Protocol;
  return EFI_SUCCESS;
}

// A file-path node per folder name would do as well; one node holds it all.
void BuildImagePath(const char* ImageName) {
  char Folder[4096];
  std::string Path = getcwd(Folder, sizeof(Folder)) != nullptr ? Folder : "/";
  std::u16string Wide;
  for (char Char : Path) {
    Wide += Char == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(Char));
  }
  if (Wide.empty() || Wide.back() != u'\\') {
    Wide += u'\\';
  }
  for (const char* C = ImageName; *C != '\0'; C++) {
    Wide += static_cast<char16_t>(*C);
  }
  UINTN NodeLength = sizeof(EFI_DEVICE_PATH_PROTOCOL) + (Wide.size() + 1) * sizeof(CHAR16);
  gImagePath.assign(NodeLength + sizeof(EFI_DEVICE_PATH_PROTOCOL), 0);
  gImagePath[0] = DEVICE_PATH_TYPE_MEDIA;
  gImagePath[1] = DEVICE_PATH_SUBTYPE_FILE_PATH;
  gImagePath[2] = static_cast<UINT8>(NodeLength & 0xFF);
  gImagePath[3] = static_cast<UINT8>(NodeLength >> 8);
  for (size_t I = 0; I < Wide.size(); I++) {
    gImagePath[4 + 2 * I] = static_cast<UINT8>(Wide[I] & 0xFF);
    gImagePath[5 + 2 * I] = static_cast<UINT8>(Wide[I] >> 8);
  }
  gImagePath[NodeLength] = DEVICE_PATH_TYPE_END;
  gImagePath[NodeLength + 1] = DEVICE_PATH_SUBTYPE_END_ENTIRE;
  gImagePath[NodeLength + 2] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

}  // namespace

void HostFilesReset(const HOST_RUN_REQUEST& Request) {
  HostFilesRelease();
  gVolumeCount = 0;
  gVolumes[0].ReadOnly = Request.VolumeReadOnly;
  gFreeBytes = Request.VolumeFreeBytes;
  gRefusesRename = Request.VolumeRefusesRename;
  gRenameRefusal = Request.VolumeRenameRefusal;
  gGetInfoFailure = Request.VolumeGetInfoFailure;
  gWriteFailure = Request.VolumeWriteFailure;
}

namespace {

// A volume of its own vendor node: the node's GUID ends in the volume's number.
HOST_VOLUME* AddVolume(const char* Name, const std::string& Root) {
  HOST_VOLUME* Volume = &gVolumes[gVolumeCount];
  Volume->Protocol = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL{0x00010000, OpenVolume};
  Volume->Root = Root;
  Volume->Handle = HostCreateHandle(Name);
  constexpr UINT8 kVendorNodeLength = sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID);
  Volume->DevicePath = {0x01, 0x04, kVendorNodeLength, 0,    0x54, 0x6F, 0x6C, 0x76, 0x65, 0x6B, 0x48, 0x6F,
                        0x73, 0x74, 0x56, 0x6F, 0x6C,              0x75, 0x6D, static_cast<UINT8>(gVolumeCount),
                        DEVICE_PATH_TYPE_END, DEVICE_PATH_SUBTYPE_END_ENTIRE, sizeof(EFI_DEVICE_PATH_PROTOCOL), 0};
  HostInstall(Volume->Handle, &gEfiSimpleFileSystemProtocolGuid, &Volume->Protocol);
  HostInstall(Volume->Handle, &gEfiDevicePathProtocolGuid, Volume->DevicePath.data());
  gVolumeCount++;
  return Volume;
}

}  // namespace

EFI_HANDLE HostInstallVolume(const char* ImageName, EFI_DEVICE_PATH_PROTOCOL** ImagePath) {
  EFI_HANDLE Volume = AddVolume("the volume", "")->Handle;
  BuildImagePath(ImageName);
  *ImagePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(gImagePath.data());
  return Volume;
}

void HostInstallSecondVolume(const std::string& Root, bool ReadOnly) {
  std::string Folder = Root;
  while (!Folder.empty() && Folder.back() == '/') {
    Folder.pop_back();
  }
  AddVolume("the second volume", Folder)->ReadOnly = ReadOnly;
}

const EFI_DEVICE_PATH_PROTOCOL* HostVolumeDevicePath(unsigned Index) {
  return Index < gVolumeCount ? reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(gVolumes[Index].DevicePath.data())
                              : nullptr;
}

void HostFilesCheck(HOST_PROBLEMS& Problems) {
  for (HOST_FILE* File : gOpenFiles) {
    Problems.push_back("file " + (File->Path.empty() ? std::string("/") : File->Path) + " left open");
  }
}

void HostFilesRelease() {
  while (!gOpenFiles.empty()) {
    (void)FileClose(&(*gOpenFiles.begin())->Protocol);
  }
}
