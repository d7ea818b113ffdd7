// The platform the tool reads, given from the scenario once SimCtl asks for
// it ("SimCtl platform"): the device identifier at PCI 0:31.0, which the
// tool reads through the first PCI root bridge I/O protocol
// (src/frame/platform_id.cpp) and checks a RAID level against. The host
// firmware answers it from the scenario's [firmware] pci_device_id; here
// the driver answers that one read the same way, so a rehearsal of a
// captured machine sees the machine's platform, not the emulated board's.
//
// On a firmware with a root bridge, that bridge's configuration read is
// taken over: the one read of 0:31.0 register 2 as 16 bits is answered
// from the scenario (refused when it says "none", as a firmware without a
// bridge leaves the tool with 0), and every other read goes on to the
// firmware's own. On a firmware without one (U-Boot), the driver installs
// a bridge of its own that answers that read alone. Unloading the driver
// gives the firmware its own read back, or takes the bridge away.
//
// Nothing happens without the request: the firmware tests that compare
// with the emulated board's own platform never send it, and the driver is
// a stand-in that only ever runs in an emulator.
#include "sim/sim.h"
#include "raidsim_platform.h"

#define PLATFORM_ADDRESS EFI_PCI_ADDRESS(0, 0x1F, 0, 2)

// A root bridge record of the full size the protocol defines: the members
// after Pci (CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush,
// GetAttributes, SetAttributes, Configuration) each answer
// EFI_UNSUPPORTED, and the segment number is 0.
#define ROOT_BRIDGE_MORE_MEMBERS 9

struct OWN_ROOT_BRIDGE {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL Bridge;
  VOID* More[ROOT_BRIDGE_MORE_MEMBERS];
  UINT32 SegmentNumber;
};

static constinit EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* gTakenOver = nullptr;
static constinit EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM gFirmwareRead = nullptr;
static constinit EFI_HANDLE gOwnHandle = nullptr;
static constinit OWN_ROOT_BRIDGE gOwnBridge = {};

static EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

static EFI_STATUS EFIAPI UnsupportedAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                           EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                           VOID* Buffer) {
  (void)This, (void)Width, (void)Address, (void)Count, (void)Buffer;
  return EFI_UNSUPPORTED;
}

static EFI_STATUS EFIAPI PlatformRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                      UINT64 Address, UINTN Count, VOID* Buffer) {
  if (Address == PLATFORM_ADDRESS && Width == EfiPciWidthUint16 && Count == 1 && Buffer != nullptr) {
    const SIM_FIRMWARE* Firmware = SimFirmware();
    if (Firmware->HasPciRootBridge == 0) {
      return EFI_UNSUPPORTED;
    }
    *static_cast<UINT16*>(Buffer) = Firmware->PciDeviceId;
    return EFI_SUCCESS;
  }
  if (gFirmwareRead == nullptr) {
    return EFI_UNSUPPORTED;
  }
  return gFirmwareRead(This, Width, Address, Count, Buffer);
}

EFI_STATUS OfferPlatform() {
  if (gTakenOver != nullptr || gOwnHandle != nullptr) {
    return EFI_SUCCESS;  // offered already: the read follows every reload
  }
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Bridge = nullptr;
  EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, reinterpret_cast<VOID**>(&Bridge));
  if (!EFI_ERROR(Status) && Bridge != nullptr) {
    gFirmwareRead = Bridge->Pci.Read;
    Bridge->Pci.Read = PlatformRead;
    gTakenOver = Bridge;
    return EFI_SUCCESS;
  }
  gOwnBridge = OWN_ROOT_BRIDGE{};
  gOwnBridge.Bridge.Mem = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{UnsupportedAccess, UnsupportedAccess};
  gOwnBridge.Bridge.Io = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{UnsupportedAccess, UnsupportedAccess};
  gOwnBridge.Bridge.Pci = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{PlatformRead, UnsupportedAccess};
  gOwnBridge.Bridge.PollMem = reinterpret_cast<VOID*>(Unsupported);
  gOwnBridge.Bridge.PollIo = reinterpret_cast<VOID*>(Unsupported);
  for (VOID*& Member : gOwnBridge.More) {
    Member = reinterpret_cast<VOID*>(Unsupported);
  }
  Status = gBS->InstallProtocolInterface(&gOwnHandle, &gEfiPciRootBridgeIoProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &gOwnBridge);
  if (EFI_ERROR(Status)) {
    gOwnHandle = nullptr;
  }
  return Status;
}

EFI_STATUS WithdrawPlatform() {
  if (gOwnHandle != nullptr) {
    EFI_STATUS Status = gBS->UninstallProtocolInterface(gOwnHandle, &gEfiPciRootBridgeIoProtocolGuid, &gOwnBridge);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    gOwnHandle = nullptr;
  }
  if (gTakenOver != nullptr) {
    gTakenOver->Pci.Read = gFirmwareRead;
    gTakenOver = nullptr;
    gFirmwareRead = nullptr;
  }
  return EFI_SUCCESS;
}
