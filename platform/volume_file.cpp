// Whole-file reads and writes on a volume's simple file system.
#include "volume_file.h"

#include "efi_file.h"

// Larger files are refused: a scenario is a few kilobytes of text.
#define VOLUME_FILE_MAX (4u * 1024u * 1024u)

EFI_HANDLE ImageVolumeHandle(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID**>(&Image),
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status) || Image == nullptr) {
    return nullptr;
  }
  EFI_HANDLE Volume = Image->DeviceHandle;
  (void)gBS->CloseProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, gImageHandle, nullptr);
  return Volume;
}

// The 8-bit path as the file protocol wants it. False when it does not fit.
static BOOLEAN WidenPath(const CHAR8* Path, CHAR16* Wide, UINTN Limit) {
  UINTN I = 0;
  for (; Path[I] != '\0'; I++) {
    if (I + 1 >= Limit) {
      return 0;
    }
    Wide[I] = static_cast<CHAR16>(static_cast<UINT8>(Path[I]));
  }
  Wide[I] = 0;
  return 1;
}

EFI_STATUS OpenVolumeRoot(EFI_HANDLE Volume, EFI_FILE_PROTOCOL** Root) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(Volume, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID**>(&FileSystem),
                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = FileSystem->OpenVolume(FileSystem, Root);
  (void)gBS->CloseProtocol(Volume, &gEfiSimpleFileSystemProtocolGuid, gImageHandle, nullptr);
  return Status;
}

// The root of Volume and Path in the file protocol's characters.
static EFI_STATUS OpenRootForPath(EFI_HANDLE Volume, const CHAR8* Path, CHAR16* WidePath, EFI_FILE_PROTOCOL** Root) {
  if (Volume == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (!WidenPath(Path, WidePath, VOLUME_PATH_MAX)) {
    return EFI_INVALID_PARAMETER;
  }
  return OpenVolumeRoot(Volume, Root);
}

static EFI_STATUS FileSizeOf(EFI_FILE_PROTOCOL* File, UINT64* Size) {
  // The fixed part of the record and a file name of any legal length.
  UINT64 Buffer[(sizeof(EFI_FILE_INFO) + 2 * 256 + 7) / 8];
  UINTN BufferSize = sizeof(Buffer);
  EFI_STATUS Status = File->GetInfo(File, &gEfiFileInfoGuid, &BufferSize, Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const EFI_FILE_INFO* Info = reinterpret_cast<EFI_FILE_INFO*>(Buffer);
  if ((Info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    // A folder reads as a list of entries, never as the text asked for.
    return EFI_INVALID_PARAMETER;
  }
  *Size = Info->FileSize;
  return EFI_SUCCESS;
}

static EFI_STATUS ReadOpenFile(EFI_FILE_PROTOCOL* File, CHAR8** Data, UINTN* Length) {
  UINT64 Size = 0;
  EFI_STATUS Status = FileSizeOf(File, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Size > VOLUME_FILE_MAX) {
    return EFI_BAD_BUFFER_SIZE;
  }
  CHAR8* Buffer = nullptr;
  Status = gBS->AllocatePool(EfiBootServicesData, static_cast<UINTN>(Size) + 1, reinterpret_cast<VOID**>(&Buffer));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Done = 0;
  while (Done < Size) {
    UINTN Chunk = static_cast<UINTN>(Size) - Done;
    Status = File->Read(File, &Chunk, Buffer + Done);
    if (EFI_ERROR(Status)) {
      break;
    }
    if (Chunk == 0) {
      // The file ended before the size it reported.
      Status = EFI_VOLUME_CORRUPTED;
      break;
    }
    Done += Chunk;
  }
  if (EFI_ERROR(Status)) {
    (void)gBS->FreePool(Buffer);
    return Status;
  }
  Buffer[Done] = '\0';
  *Data = Buffer;
  *Length = Done;
  return EFI_SUCCESS;
}

EFI_STATUS ReadVolumeFile(EFI_HANDLE Volume, const CHAR8* Path, CHAR8** Data, UINTN* Length) {
  CHAR16 WidePath[VOLUME_PATH_MAX];
  EFI_FILE_PROTOCOL* Root = nullptr;
  EFI_STATUS Status = OpenRootForPath(Volume, Path, WidePath, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL* File = nullptr;
  Status = Root->Open(Root, &File, WidePath, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(Status)) {
    Status = ReadOpenFile(File, Data, Length);
    (void)File->Close(File);
  }
  (void)Root->Close(Root);
  return Status;
}

// Creates the directory that holds Path when it is missing (one level: the
// files kept here sit one folder below the root).
static EFI_STATUS MakeParentDirectory(EFI_FILE_PROTOCOL* Root, const CHAR16* WidePath) {
  CHAR16 Directory[VOLUME_PATH_MAX];
  UINTN LastSeparator = 0;
  for (UINTN I = 0; WidePath[I] != 0; I++) {
    Directory[I] = WidePath[I];
    if (WidePath[I] == u'\\') {
      LastSeparator = I;
    }
  }
  if (LastSeparator == 0) {
    return EFI_SUCCESS;
  }
  Directory[LastSeparator] = 0;
  EFI_FILE_PROTOCOL* Folder = nullptr;
  EFI_STATUS Status = Root->Open(Root, &Folder, Directory,
                                 EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_DIRECTORY);
  if (!EFI_ERROR(Status)) {
    (void)Folder->Close(Folder);
  }
  return Status;
}

EFI_STATUS WriteWholeFile(EFI_FILE_PROTOCOL* File, const CHAR8* Data, UINTN Length) {
  UINTN Done = 0;
  while (Done < Length) {
    UINTN Chunk = Length - Done;
    EFI_STATUS Status = File->Write(File, &Chunk, Data + Done);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Chunk == 0) {
      return EFI_VOLUME_FULL;
    }
    Done += Chunk;
  }
  return File->Flush(File);
}

EFI_STATUS WriteVolumeFile(EFI_HANDLE Volume, const CHAR8* Path, const CHAR8* Data, UINTN Length) {
  CHAR16 WidePath[VOLUME_PATH_MAX];
  EFI_FILE_PROTOCOL* Root = nullptr;
  EFI_STATUS Status = OpenRootForPath(Volume, Path, WidePath, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL* File = nullptr;
  if (!EFI_ERROR(Root->Open(Root, &File, WidePath, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    // Delete closes the handle whatever it returns; a file that could not
    // be deleted makes the create below fail or keep stale bytes, so its
    // warning ends the write.
    if (File->Delete(File) != EFI_SUCCESS) {
      (void)Root->Close(Root);
      return EFI_ACCESS_DENIED;
    }
  }
  Status = MakeParentDirectory(Root, WidePath);
  if (!EFI_ERROR(Status)) {
    Status = Root->Open(Root, &File, WidePath, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  }
  if (!EFI_ERROR(Status)) {
    Status = WriteWholeFile(File, Data, Length);
    EFI_STATUS CloseStatus = File->Close(File);
    if (!EFI_ERROR(Status) && EFI_ERROR(CloseStatus)) {
      Status = CloseStatus;
    }
  }
  (void)Root->Close(Root);
  return Status;
}
