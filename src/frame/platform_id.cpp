// The platform's identifier, as the tool checks a RAID level against it and
// the capture application records it.
#include "platform_id.h"

UINT16 GetPlatformId() {
  UINT16 DeviceId = 0;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* RootBridge = nullptr;
  EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, reinterpret_cast<VOID**>(&RootBridge));
  if (EFI_ERROR(Status) || RootBridge == nullptr) {
    return 0;
  }
  // A failed read leaves the identifier 0, which is no listed platform.
  (void)RootBridge->Pci.Read(RootBridge, EfiPciWidthUint16, EFI_PCI_ADDRESS(0, 0x1F, 0, 2), 1, &DeviceId);
  return DeviceId;
}
