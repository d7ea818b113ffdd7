// OldShell.efi: starts an application the way an EFI 1.1 shell does, so the
// old shell interface can be used in real firmware, whose shell offers only
// the current shell protocols.
//
//   OldShell IMAGE.efi ARG...   load \IMAGE.efi from the volume OldShell runs
//                               from, put the old shell interface on its image
//                               handle (and nothing else of a shell) with the
//                               argument vector IMAGE.efi ARG..., start it,
//                               and end with its exit status
//
// The arguments reach the child as the shell handed them to OldShell, UCS-2
// and unchanged; only the first one is also read as the file to load.
#include "platform/volume_file.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "firmware/common/volume_image.h"

static VOID PrintUsage() { ConsolePrint("usage: OldShell IMAGE.efi ARG...\n"); }

// The file to load: the child's name as a path on this volume, '\' added in
// front when it has none. False for a name of another volume, or one that
// does not fit.
static BOOLEAN ChildPath(const CHAR16* Name, CHAR8* Path, UINTN Size) {
  UINTN Length = 0;
  if (Name[0] != u'\\') {
    Path[Length++] = '\\';
  }
  for (; *Name != u'\0'; Name++) {
    if (*Name == u':' || *Name > 0x7F || Length + 1 >= Size) {
      return 0;
    }
    Path[Length++] = static_cast<CHAR8>(*Name);
  }
  Path[Length] = '\0';
  return 1;
}

// Starts the loaded child with the old shell interface on its handle. The
// interface, the child's argument vector and its argument attributes live
// here until the child has returned; the interface is taken off the handle
// again afterwards, which also lets the firmware free the handle.
static EFI_STATUS StartWithOldInterface(EFI_HANDLE Child, const EFI_SHELL_PARAMETERS_PROTOCOL* Own) {
  const UINTN Argc = Own->Argc - 1;
  CHAR16** Argv = static_cast<CHAR16**>(AllocateMemory((Argc + 1) * sizeof(CHAR16*)));
  EFI_SHELL_ARG_INFO* ArgInfo = static_cast<EFI_SHELL_ARG_INFO*>(AllocateMemory(Argc * sizeof(EFI_SHELL_ARG_INFO)));
  VOID* Info = nullptr;
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Argv != nullptr && ArgInfo != nullptr) {
    for (UINTN I = 0; I < Argc; I++) {
      Argv[I] = Own->Argv[I + 1];
      ArgInfo[I].Attributes = 0;
    }
    Argv[Argc] = nullptr;
    Status = gBS->HandleProtocol(Child, &gEfiLoadedImageProtocolGuid, &Info);
  }
  if (EFI_ERROR(Status)) {
    ConsolePrint("OldShell: cannot prepare the image: %r\n", Status);
    (void)gBS->UnloadImage(Child);  // never started: nothing else holds it
  } else {
    EFI_SHELL_INTERFACE Interface = {Child, static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Info), Argv, Argc,
                                     /*RedirArgv*/ nullptr, /*RedirArgc*/ 0, Own->StdIn, Own->StdOut,
                                     Own->StdErr, ArgInfo, /*EchoOn*/ 0};
    EFI_HANDLE Handle = Child;
    Status = gBS->InstallProtocolInterface(&Handle, &gEfiShellInterfaceGuid, EFI_NATIVE_INTERFACE, &Interface);
    if (EFI_ERROR(Status)) {
      ConsolePrint("OldShell: cannot install the shell interface: %r\n", Status);
      (void)gBS->UnloadImage(Child);
    } else {
      UINTN ExitDataSize = 0;
      CHAR16* ExitData = nullptr;
      Status = gBS->StartImage(Child, &ExitDataSize, &ExitData);
      if (ExitData != nullptr) {
        (void)gBS->FreePool(ExitData);  // the caller owns it; nothing here shows it
      }
      // Ignored: the child has ended, and nothing else can use the interface.
      (void)gBS->UninstallProtocolInterface(Child, &gEfiShellInterfaceGuid, &Interface);
    }
  }
  if (ArgInfo != nullptr) {
    FreeMemory(ArgInfo);
  }
  if (Argv != nullptr) {
    FreeMemory(Argv);
  }
  return Status;
}

static EFI_STATUS RunChild(const EFI_SHELL_PARAMETERS_PROTOCOL* Own) {
  if (Own->Argc < 2) {
    PrintUsage();
    return EFI_INVALID_PARAMETER;
  }
  CHAR8 Path[VOLUME_PATH_MAX];
  if (!ChildPath(Own->Argv[1], Path, sizeof(Path))) {
    ConsolePrint("OldShell: give the image as a file on this volume, such as TolvekSata.efi\n");
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Child = nullptr;
  EFI_STATUS Status = LoadVolumeImage(ImageVolumeHandle(gImageHandle), Path, &Child);
  if (EFI_ERROR(Status)) {
    ConsolePrint("OldShell: cannot load %s: %r\n", Path, Status);
    return Status;
  }
  return StartWithOldInterface(Child, Own);
}

extern "C" EFI_STATUS EFIAPI OldShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EfiRecordTables(ImageHandle, SystemTable);
  ResetConsoleState();
  VOID* Found = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, &Found, ImageHandle,
                                        nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  if (EFI_ERROR(Status)) {
    ConsolePrint("OldShell: run me from the UEFI Shell (%r)\n", Status);
    return Status;
  }
  Status = RunChild(static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(Found));
  (void)gBS->CloseProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, ImageHandle, nullptr);
  return Status;
}
