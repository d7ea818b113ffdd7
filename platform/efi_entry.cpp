// The application image entry: records the tables, then runs the shell entry.
#include "efi.h"

EFI_STATUS ShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

extern "C" EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EfiRecordTables(ImageHandle, SystemTable);
  return ShellEntry(ImageHandle, SystemTable);
}
