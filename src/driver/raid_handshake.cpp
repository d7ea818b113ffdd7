// The handshake with the driver: opening, testing and closing the
// RAID_CONFIG_PROTOCOL instances of a run.
#include "raid_handshake.h"

#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "protocol/raid_slots.h"
#include "tool_identity.h"

BOOLEAN RaidIsSupportedInstance(const RAID_CONFIG_PROTOCOL* Interface) {
  return Interface != nullptr && Interface->Name != nullptr &&
         CompareText(Interface->Name, kSupportedControllerName, sizeof(kSupportedControllerName)) == 0;
}

UINT8 RaidTestInstance(RAID_CONFIG_PROTOCOL* Interface, const RAID_VERSION_TABLE** Table) {
  *Table = nullptr;
  if (!RaidIsSupportedInstance(Interface)) {
    return RAID_INSTANCE_UNTESTED;
  }
  auto GetVersionTable = RaidOperation<&RAID_CONFIG_PROTOCOL::GetVersionTable>(Interface);
  *Table = GetVersionTable != nullptr ? GetVersionTable(Interface) : nullptr;
  if (*Table != nullptr && Interface->ProtocolVersion == RAID_PROTOCOL_VERSION &&
      Interface->InterfaceSize == RAID_INTERFACE_SIZE && (*Table)->Entry[VERSION_ENTRY_MAJOR] == TOOL_PRODUCT_MAJOR &&
      (*Table)->Entry[VERSION_ENTRY_MINOR] == TOOL_PRODUCT_MINOR) {
    return RAID_INSTANCE_PASSED;
  }
  return RAID_INSTANCE_REFUSED;
}

// The array holds at least one entry, so that a search that found nothing
// still takes it like any other.
RUN_RESULT RaidOpenInstances(RAID_INSTANCES* Found, const RAID_HANDSHAKE* How) {
  UINTN Entries = Found->Count > 0 ? Found->Count : 1;
  Found->Opened = 0;
  Found->Interfaces = static_cast<RAID_CONFIG_PROTOCOL**>(AllocateMemory(Entries * sizeof(VOID*)));
  if (Found->Interfaces == nullptr) {
    if (How->NoMemory != nullptr) {
      ConsolePrint("%s", How->NoMemory);
    }
    return RUN_FAILED;
  }
  FillBytes(Found->Interfaces, 0, Entries * sizeof(VOID*));
  while (Found->Opened < Found->Count) {
    UINTN Index = Found->Opened;
    EFI_STATUS Status = gBS->OpenProtocol(Found->Handles[Index], &gRaidConfigProtocolGuid,
                                          reinterpret_cast<VOID**>(&Found->Interfaces[Index]), gImageHandle, nullptr,
                                          EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    if (EFI_ERROR(Status)) {
      ConsolePrint("%s", How->OpenFailed);
      return RUN_REFUSED;
    }
    Found->Opened = Index + 1;
    if (How->Opened != nullptr) {
      RUN_RESULT Accepted = How->Opened(How->Context, Found->Interfaces[Index]);
      if (Accepted != RUN_DONE) {
        return Accepted;
      }
    }
  }
  return RUN_DONE;
}

// Every open handle is closed, whatever its name, also when a failure ended
// the opening early.
VOID RaidCloseInstances(RAID_INSTANCES* Found) {
  while (Found->Opened > 0) {
    Found->Opened--;
    (void)gBS->CloseProtocol(Found->Handles[Found->Opened], &gRaidConfigProtocolGuid, gImageHandle, nullptr);
  }
  if (Found->Interfaces != nullptr) {
    FreeMemory(Found->Interfaces);
    Found->Interfaces = nullptr;
  }
}
