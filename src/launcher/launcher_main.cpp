// The launcher's entry: starts the shell of the medium's \EFI\BOOT with no
// countdown before its start script. The load options a board gives this
// image (U-Boot's bootargs) are not passed on: the shell would take them as
// its command line and not run the start script.
#include "launcher/launcher.h"

#include "frame/console.h"
#include "frame/pool_memory.h"

#if defined(__aarch64__)
#define SHELL_FILE "SHELLAA64.EFI"
#else
#define SHELL_FILE "SHELLX64.EFI"
#endif
#define SHELL_NAME u"" SHELL_FILE

// The shell's options: no countdown before startup.nsh, no mapping table on
// the screen (its banner stays: it says which shell runs). Without a script
// name the shell looks for startup.nsh in its own folder first and names
// that volume in %homefilesystem%: the medium's start script runs, from the
// medium.
static const CHAR16 kShellPath[] = u"\\EFI\\BOOT\\" SHELL_NAME;
static const CHAR16 kShellOptions[] = SHELL_NAME u" -nomap -delay 0";

extern "C" EFI_STATUS EFIAPI TolvekLaunchEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EfiRecordTables(ImageHandle, SystemTable);
  ResetConsoleState();
  EFI_DEVICE_PATH_PROTOCOL* ShellPath = OwnDeviceFilePath(ImageHandle, kShellPath);
  if (ShellPath == nullptr) {
    ConsolePrint("TolvekSata: this medium's device has no device path; the shell cannot be started.\n");
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS Status = StartWithOptions(ImageHandle, ShellPath, kShellOptions);
  FreeMemory(ShellPath);
  if (EFI_ERROR(Status)) {
    ConsolePrint("TolvekSata: the shell \\EFI\\BOOT\\" SHELL_FILE " ended with %r.\n", Status);
  }
  return Status;
}
