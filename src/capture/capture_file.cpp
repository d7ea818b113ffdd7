// Writes the capture where its name leads (capture_names.cpp): the text
// goes into a temporary file of a name that was free, which is renamed once
// it is whole (or, where the firmware renames nothing, written again under
// its own name), and every failure removes what it made, never more. /O
// replaces only an earlier capture.
#include "platform/efi_file.h"
#include "platform/volume_file.h"
#include "frame/console.h"
#include "frame/text.h"
#include "capture.h"

// The name after the last separator: what a rename within a folder takes.
static const CHAR16* LeafName(const CHAR16* Path) {
  const CHAR16* Leaf = Path;
  for (const CHAR16* At = Path; *At != 0; At++) {
    if (*At == u'\\') {
      Leaf = At + 1;
    }
  }
  return Leaf;
}

// Deletes the file at Path when it is there; a missing file is no failure.
static EFI_STATUS DeleteIfThere(EFI_FILE_PROTOCOL* Root, const CHAR16* Path) {
  EFI_FILE_PROTOCOL* File = nullptr;
  if (EFI_ERROR(Root->Open(Root, &File, Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    return EFI_SUCCESS;
  }
  // Delete closes the handle whatever it answers; its warning means the
  // file is still there.
  return File->Delete(File) == EFI_SUCCESS ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// Gives the open file a new name in its folder.
static EFI_STATUS Rename(EFI_FILE_PROTOCOL* File, const CHAR16* Name) {
  UINT64 Buffer[(sizeof(EFI_FILE_INFO) + 2 * CAPTURE_PATH_MAX + 7) / 8];
  UINTN Size = sizeof(Buffer);
  EFI_STATUS Status = File->GetInfo(File, &gEfiFileInfoGuid, &Size, Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_INFO* Info = reinterpret_cast<EFI_FILE_INFO*>(Buffer);
  UINTN Length = CaptureWideLength(Name);
  for (UINTN I = 0; I <= Length; I++) {
    Info->FileName[I] = Name[I];
  }
  Info->Size = offsetof(EFI_FILE_INFO, FileName) + (Length + 1) * sizeof(CHAR16);
  return File->SetInfo(File, &gEfiFileInfoGuid, static_cast<UINTN>(Info->Size), Info);
}

// The file or folder Path is there.
static BOOLEAN Exists(EFI_FILE_PROTOCOL* Root, const CHAR16* Path) {
  EFI_FILE_PROTOCOL* File = nullptr;
  if (EFI_ERROR(Root->Open(Root, &File, Path, EFI_FILE_MODE_READ, 0))) {
    return 0;
  }
  (void)File->Close(File);
  return 1;
}

// Path names a folder.
static BOOLEAN IsFolder(EFI_FILE_PROTOCOL* Root, const CHAR16* Path) {
  EFI_FILE_PROTOCOL* File = nullptr;
  if (EFI_ERROR(Root->Open(Root, &File, Path, EFI_FILE_MODE_READ, 0))) {
    return 0;
  }
  UINT64 Buffer[(sizeof(EFI_FILE_INFO) + 2 * CAPTURE_PATH_MAX + 7) / 8];
  UINTN Size = sizeof(Buffer);
  EFI_STATUS Status = File->GetInfo(File, &gEfiFileInfoGuid, &Size, Buffer);
  (void)File->Close(File);
  return !EFI_ERROR(Status) && (reinterpret_cast<EFI_FILE_INFO*>(Buffer)->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// A new file at Path holding Length bytes of Text, closed; a write that
// fails deletes what it wrote.
static EFI_STATUS WriteNewFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, const CHAR8* Text, UINTN Length) {
  EFI_FILE_PROTOCOL* File = nullptr;
  EFI_STATUS Status = Root->Open(Root, &File, Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = WriteWholeFile(File, Text, Length);
  if (EFI_ERROR(Status)) {
    (void)File->Delete(File);  // closes it; a file that stays is reported by the status below
    return Status;
  }
  return File->Close(File);
}

// The temporary file's path: the target's, its suffix and the first number
// from 1 whose name is free. False when all of them are taken (files left
// by captures cut short, which are the user's to delete).
static BOOLEAN PickTemporary(EFI_FILE_PROTOCOL* Root, CAPTURE_TARGET* Where) {
  UINTN Length = CaptureWideLength(Where->Target);
  for (UINTN Number = 1; Number <= CAPTURE_TEMPORARY_TRIES; Number++) {
    UINTN At = 0;
    for (; At < Length; At++) {
      Where->Temporary[At] = Where->Target[At];
    }
    for (const CHAR8* Suffix = CAPTURE_TEMPORARY_SUFFIX; *Suffix != '\0'; Suffix++) {
      Where->Temporary[At++] = static_cast<CHAR16>(*Suffix);
    }
    if (Number >= 10) {
      Where->Temporary[At++] = static_cast<CHAR16>(u'0' + Number / 10);
    }
    Where->Temporary[At++] = static_cast<CHAR16>(u'0' + Number % 10);
    Where->Temporary[At] = 0;
    if (!Exists(Root, Where->Temporary)) {
      return 1;
    }
  }
  return 0;
}

// The file at Path begins with the line every capture begins with.
static BOOLEAN IsCapture(EFI_FILE_PROTOCOL* Root, const CHAR16* Path) {
  EFI_FILE_PROTOCOL* File = nullptr;
  if (EFI_ERROR(Root->Open(Root, &File, Path, EFI_FILE_MODE_READ, 0))) {
    return 0;
  }
  CHAR8 Line[sizeof(kCaptureFirstLine)];
  const UINTN Wanted = sizeof(kCaptureFirstLine) - 1;
  UINTN Got = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  while (Got < Wanted && !EFI_ERROR(Status)) {
    UINTN Size = Wanted - Got;
    Status = File->Read(File, &Size, Line + Got);
    if (Size == 0 || Size > Wanted - Got) {
      break;  // the end of the file, or an answer no file gives
    }
    Got += Size;
  }
  (void)File->Close(File);
  return !EFI_ERROR(Status) && Got == Wanted && CompareText(Line, kCaptureFirstLine, Wanted) == 0;
}

// A file system that answers a rename so does not rename at all: U-Boot's
// UEFI refuses every SetInfo that changes a file's name with
// EFI_ACCESS_DENIED; others may say EFI_UNSUPPORTED.
static BOOLEAN RenameRefused(EFI_STATUS Status) {
  return Status == EFI_ACCESS_DENIED || Status == EFI_UNSUPPORTED;
}

// The finished temporary file takes the place of the old one. Some firmware
// renames nothing (U-Boot's UEFI), where the capture could not be saved at
// all: there the same bytes, still whole in memory, are written straight
// to the final name as a new file and the temporary file is deleted; a
// write that fails deletes what it wrote. The final name is written only
// while no file is there (a refusal may also mean the name is in use), so
// no other file's bytes are written into. With /O the old file is deleted
// before the rename is tried, since a rename needs the name free: if the
// fallback's write then fails (no room for the text twice), no file is left.
static EFI_STATUS PutInPlace(EFI_FILE_PROTOCOL* Root, const CHAR16* Temporary, const CHAR16* Target,
                             const CHAR8* Text, UINTN Length) {
  EFI_STATUS Status = DeleteIfThere(Root, Target);
  EFI_FILE_PROTOCOL* File = nullptr;
  BOOLEAN Renamed = 0;
  if (!EFI_ERROR(Status)) {
    Status = Root->Open(Root, &File, Temporary, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  }
  if (!EFI_ERROR(Status)) {
    Status = Rename(File, LeafName(Target));
    Renamed = !EFI_ERROR(Status);
    EFI_STATUS Closed = File->Close(File);
    if (Renamed) {
      Status = Closed;
    } else if (RenameRefused(Status) && !Exists(Root, Target)) {
      Status = WriteNewFile(Root, Target, Text, Length);
    }
  }
  if (EFI_ERROR(Status) || !Renamed) {
    (void)DeleteIfThere(Root, Temporary);
  }
  return Status;
}

// The folder that is to hold Path is there.
static BOOLEAN FolderExists(EFI_FILE_PROTOCOL* Root, const CHAR16* Path) {
  CHAR16 Folder[CAPTURE_PATH_MAX];
  UINTN Cut = static_cast<UINTN>(LeafName(Path) - Path);
  if (Cut <= 1) {
    return 1;  // the root
  }
  for (UINTN I = 0; I + 1 < Cut; I++) {
    Folder[I] = Path[I];
  }
  Folder[Cut - 1] = 0;
  return Exists(Root, Folder);
}

// Writes the file, or with Text null only checks that it may be written
// (the path names a file on the volume, and one already there is to be
// overwritten), before the driver is asked anything.
UINT8 CaptureWriteFile(const CHAR8* Path, const CHAR8* Text, UINTN Length, BOOLEAN Overwrite, BOOLEAN BesideImage) {
  CAPTURE_TARGET Where;
  if (!CaptureFindTarget(Path, BesideImage, &Where)) {
    return CAPTURE_WRITE_FAILED;
  }
  const CHAR16* Target = Where.Target;
  const CHAR16* Temporary = Where.Temporary;
  const CHAR8* Shown = Where.Shown;
  EFI_FILE_PROTOCOL* Root = nullptr;
  EFI_STATUS Status = OpenVolumeRoot(Where.Volume, &Root);
  if (EFI_ERROR(Status) && Where.ImageVolume) {
    ConsolePrint("ERROR: Could not open the volume of %s (%r).  Nothing was written.\n", kCaptureFileName, Status);
    return CAPTURE_WRITE_FAILED;
  }
  if (EFI_ERROR(Status)) {
    ConsolePrint("ERROR: Could not write %s: its file system cannot be opened (%r).  Nothing was written.\n", Shown,
                 Status);
    return CAPTURE_WRITE_FAILED;
  }
  UINT8 Result = CAPTURE_WRITE_OK;
  BOOLEAN Folder = IsFolder(Root, Target);
  BOOLEAN There = !Folder && Exists(Root, Target);
  if (Folder) {
    // Not even with /O: deleting it to make room would take what it holds.
    ConsolePrint("ERROR: Could not write %s: it is a folder.  Nothing was written.\n", Shown);
    Result = CAPTURE_WRITE_FAILED;
  } else if (There && !Overwrite) {
    ConsolePrint("ERROR: %s already exists.  Use /O to overwrite it.\n", Shown);
    Result = CAPTURE_WRITE_EXISTS;
  } else if (There && !IsCapture(Root, Target)) {
    // /O is for the capture of last time, not for a script or a note that
    // happens to have the name.
    ConsolePrint("ERROR: %s is not a capture: /O replaces only a capture.  Nothing was written.\n", Shown);
    Result = CAPTURE_WRITE_EXISTS;
  } else if (Text == nullptr) {
    if (!FolderExists(Root, Target)) {
      ConsolePrint("ERROR: Could not write %s: its folder does not exist.  Nothing was written.\n", Shown);
      Result = CAPTURE_WRITE_FAILED;
    }
  } else if (!PickTemporary(Root, &Where)) {
    ConsolePrint("ERROR: Could not write %s: the names %s1 to %s%d beside it are all taken.  Nothing was written.\n",
                 Shown, CAPTURE_TEMPORARY_SUFFIX, CAPTURE_TEMPORARY_SUFFIX, CAPTURE_TEMPORARY_TRIES);
    Result = CAPTURE_WRITE_FAILED;
  } else {
    Status = WriteNewFile(Root, Temporary, Text, Length);
    if (!EFI_ERROR(Status)) {
      Status = PutInPlace(Root, Temporary, Target, Text, Length);
    }
    // Some firmware answers EFI_NOT_FOUND for a write it cannot make (U-Boot's
    // on a read-only disk): the folder is named only when it is gone.
    if (Status == EFI_NOT_FOUND && !FolderExists(Root, Target)) {
      ConsolePrint("ERROR: Could not write %s: its folder does not exist.  Nothing was written.\n", Shown);
      Result = CAPTURE_WRITE_FAILED;
    } else if (EFI_ERROR(Status)) {
      ConsolePrint("ERROR: Could not write %s (%r).  Nothing was written.\n", Shown, Status);
      Result = CAPTURE_WRITE_FAILED;
    }
    if (Status == EFI_WRITE_PROTECTED) {
      ConsolePrint("       Its volume is read-only: name a folder on a writable volume instead,\n");
      ConsolePrint("       such as FS1:\\ or FS1:\\captures\\ (map -r lists the volumes).\n");
    }
  }
  (void)Root->Close(Root);
  return Result;
}
