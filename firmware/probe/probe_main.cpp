// The probe's frame: finds the instances, prints what identifies each one,
// probes it, and closes and frees everything it took.
#include "probe.h"

#include "frame/console.h"
#include "frame/pool_memory.h"

// What identifies an instance: its name, the two numbers of slot 0 and the
// product version of its version table.
static VOID PrintInstance(UINTN Index, RAID_CONFIG_PROTOCOL* Interface) {
  ConsolePrint("Instance %u: name \"%.32s\", protocol version %u, size %u, ", Index, Interface->Name,
               Interface->ProtocolVersion, Interface->InterfaceSize);
  const RAID_VERSION_TABLE* Table = nullptr;
  if (Interface->GetVersionTable != nullptr) {
    Table = Interface->GetVersionTable(Interface);
  }
  if (Table == nullptr) {
    ConsolePrint("no version table\n");
    return;
  }
  ConsolePrint("product version %u.%u\n", Table->Entry[VERSION_ENTRY_MAJOR], Table->Entry[VERSION_ENTRY_MINOR]);
}

INT32 RunProbe() {
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    ConsolePrint("RAID_CONFIG_PROTOCOL instances: none (%r)\n", Status);
    return 1;
  }
  ConsolePrint("RAID_CONFIG_PROTOCOL instances: %u\n", Count);
  for (UINTN I = 0; I < Count; I++) {
    VOID* Opened = nullptr;
    Status = gBS->OpenProtocol(Handles[I], &gRaidConfigProtocolGuid, &Opened, gImageHandle, nullptr,
                               EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    if (EFI_ERROR(Status) || Opened == nullptr) {
      ConsolePrint("Instance %u: cannot open (%r)\n", I, Status);
      continue;
    }
    RAID_CONFIG_PROTOCOL* Interface = static_cast<RAID_CONFIG_PROTOCOL*>(Opened);
    PrintInstance(I, Interface);
    ProbeInstance(Interface, /*Commit*/ I == 0);
    (void)gBS->CloseProtocol(Handles[I], &gRaidConfigProtocolGuid, gImageHandle, nullptr);
  }
  FreeMemory(Handles);
  return 0;
}

extern "C" EFI_STATUS EFIAPI ProbeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EfiRecordTables(ImageHandle, SystemTable);
  ResetConsoleState();
  return RunProbe() == 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}
