// The image's shell entry: takes the command line from the shell, converts it
// to 8-bit strings in pool memory, runs the main routine and turns its result
// into the exit status.
#include "shell_entry.h"

#include "console.h"
#include "pool_memory.h"

// The longest argument converted. Its character count must fit 16 bits, and
// the shell never passes anything near it; a longer argument refuses the
// whole command line (see ConvertArguments).
#define ARGUMENT_LENGTH_MAX 65535u

// The shell protocol in use and its command line.
struct SHELL_COMMAND_LINE {
  const EFI_GUID* Protocol;
  CHAR16** Argv;
  UINT32 Argc;
};

// The legacy interface is always tried first; the parameters protocol is
// opened only when the legacy one is not there.
static EFI_STATUS OpenShellCommandLine(EFI_HANDLE ImageHandle, SHELL_COMMAND_LINE* Line) {
  VOID* Interface = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiShellInterfaceGuid, &Interface, ImageHandle, nullptr,
                                        EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  if (!EFI_ERROR(Status)) {
    EFI_SHELL_INTERFACE* Shell = static_cast<EFI_SHELL_INTERFACE*>(Interface);
    Line->Protocol = &gEfiShellInterfaceGuid;
    Line->Argv = Shell->Argv;
    Line->Argc = static_cast<UINT32>(Shell->Argc);
    return EFI_SUCCESS;
  }

  Interface = nullptr;
  Status = gBS->OpenProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, &Interface, ImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  if (EFI_ERROR(Status)) {
    ConsolePrint("ERROR: Failed to open Shell Interface AND Shell Parameters protocol (%r);exiting...\n", Status);
    return Status;
  }
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(Interface);
  Line->Protocol = &gEfiShellParametersProtocolGuid;
  Line->Argv = Parameters->Argv;
  Line->Argc = static_cast<UINT32>(Parameters->Argc);
  return EFI_SUCCESS;
}

// Counts the characters of an argument, stopping one past the longest that
// is converted, so an endless text is never walked to its end.
static UINT32 ArgumentLength(const CHAR16* Argument) {
  UINT32 Length = 0;
  while (Argument != nullptr && Length <= ARGUMENT_LENGTH_MAX && Argument[Length] != u'\0') {
    Length++;
  }
  return Length;
}

// Frees every string that was allocated, by the address the allocation gave
// (the parser may have moved the vector's element forward within its
// string), then the array. Strings never allocated are null and skipped.
static void FreeArguments(CHAR8** Array, UINT32 Argc) {
  if (Array == nullptr) {
    return;
  }
  CHAR8** Owned = Array + Argc;
  for (UINT32 I = 0; I < Argc; I++) {
    if (Owned[I] != nullptr) {
      FreeMemory(Owned[I]);
    }
  }
  FreeMemory(Array);
}

// Builds the 8-bit argument vector. One allocation holds the vector handed
// to the main routine followed by the addresses the strings were allocated
// at, so the tool's own allocations are the array and one per argument.
// Each byte is the low 8 bits of its UCS-2 character, without any mapping.
// An argument longer than ARGUMENT_LENGTH_MAX characters cannot be counted
// in 16 bits: the whole command line is refused as if the pool had run out,
// with no message and nothing left allocated, rather than cut short.
static EFI_STATUS ConvertArguments(const SHELL_COMMAND_LINE* Line, CHAR8*** Vector) {
  *Vector = nullptr;
  const UINT32 Argc = Line->Argc;
  CHAR8** Array = static_cast<CHAR8**>(AllocateMemory(static_cast<UINTN>(Argc) * 2 * sizeof(CHAR8*)));
  if (Array == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR8** Owned = Array + Argc;
  for (UINT32 I = 0; I < Argc; I++) {
    Array[I] = nullptr;
    Owned[I] = nullptr;
  }

  for (UINT32 I = 0; I < Argc; I++) {
    const CHAR16* Argument = Line->Argv != nullptr ? Line->Argv[I] : nullptr;
    const UINT32 Length = ArgumentLength(Argument);
    CHAR8* Text = nullptr;
    if (Length <= ARGUMENT_LENGTH_MAX) {
      Text = static_cast<CHAR8*>(AllocateMemory(static_cast<UINTN>(Length) + 1));
    }
    if (Text == nullptr) {
      FreeArguments(Array, Argc);
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINT32 C = 0; C < Length; C++) {
      Text[C] = static_cast<CHAR8>(static_cast<UINT8>(Argument[C]));
    }
    Text[Length] = '\0';
    Owned[I] = Text;
    Array[I] = Text;
  }
  *Vector = Array;
  return EFI_SUCCESS;
}

// The shell protocol is closed on every exit after it opened, the
// out-of-memory ones too: the tool leaves nothing open behind it.
EFI_STATUS ShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable, SHELL_MAIN_ROUTINE Main) {
  // A loaded image starts with the console's defaults; the host firmware
  // runs many images in one process.
  ResetConsoleState();
  // The image entry has recorded these already; a host that starts the
  // entry directly gets the same tables.
  EfiRecordTables(ImageHandle, SystemTable);

  SHELL_COMMAND_LINE Line = {nullptr, nullptr, 0};
  EFI_STATUS Status = OpenShellCommandLine(ImageHandle, &Line);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  CHAR8** Vector = nullptr;
  Status = ConvertArguments(&Line, &Vector);
  if (!EFI_ERROR(Status)) {
    const INT32 Result = Main(Line.Argc, Vector);
    FreeArguments(Vector, Line.Argc);
    Status = (Result == 0) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  }

  // Ignored: the firmware releases the protocol when the image ends anyway.
  (void)gBS->CloseProtocol(ImageHandle, Line.Protocol, ImageHandle, nullptr);
  return Status;
}
