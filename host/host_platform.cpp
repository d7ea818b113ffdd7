// The handles a run finds in the host firmware: the image with its
// loaded-image protocol and the shell protocols the scenario offers, the
// console, the PCI root bridge, the simulated driver instances and those of
// the request's own.
#include <cstring>

#include "host_internal.h"

namespace {

// The device the tool reads its platform identifier from: bus 0, device 31,
// function 0.
constexpr UINT64 kPlatformDevice = EFI_PCI_ADDRESS(0, 0x1F, 0, 0);
constexpr UINT64 kDeviceIdRegister = 2;
constexpr UINTN kConfigSpaceSize = 4096;

EFI_LOADED_IMAGE_PROTOCOL gLoadedImage;
EFI_SHELL_INTERFACE gShellInterface;
EFI_SHELL_PARAMETERS_PROTOCOL gShellParameters;
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL gPciRootBridge;
std::vector<std::u16string> gArgvText;
std::vector<CHAR16*> gArgv;
std::u16string gLoadOptions;
UINT16 gPciDeviceId = 0;

// The configuration space as this machine shows it: the platform device
// answers its device identifier and zeros elsewhere; every other device is
// absent and reads as all ones.
UINT8 ConfigByte(UINT64 Device, UINTN Offset) {
  if (Device != kPlatformDevice) {
    return 0xFF;
  }
  if (Offset == kDeviceIdRegister) {
    return static_cast<UINT8>(gPciDeviceId & 0xFF);
  }
  if (Offset == kDeviceIdRegister + 1) {
    return static_cast<UINT8>(gPciDeviceId >> 8);
  }
  return 0;
}

EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                          UINT64 Address, UINTN Count, VOID* Buffer) {
  if (HostServiceFails(SIM_FAULT_PCI_READ)) {
    return EFI_DEVICE_ERROR;  // the buffer is left as it was
  }
  if (Buffer == nullptr || Width > 3) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN ItemSize = UINTN{1} << Width;
  UINT64 Device = Address & 0xFFFFFF00ULL;
  // A register above 0xFF is given in the upper half of the address.
  UINTN Register = (Address >> 32) != 0 ? static_cast<UINTN>(Address >> 32) : static_cast<UINTN>(Address & 0xFF);
  if ((Register & (ItemSize - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  if (Count > kConfigSpaceSize || Register + Count * ItemSize > kConfigSpaceSize) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* Out = static_cast<UINT8*>(Buffer);
  for (UINTN I = 0; I < Count * ItemSize; I++) {
    Out[I] = ConfigByte(Device, Register + I);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciUnsupported(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                 UINT64 Address, UINTN Count, VOID* Buffer) {
  return EFI_UNSUPPORTED;  // only configuration reads are served
}

void BuildArgv(const std::vector<std::u16string>& Argv) {
  gArgvText = Argv;
  gArgv.clear();
  gLoadOptions.clear();
  for (std::u16string& Text : gArgvText) {
    gArgv.push_back(Text.data());
    gLoadOptions += (gLoadOptions.empty() ? u"" : u" ") + Text;
  }
  gArgv.push_back(nullptr);
}

}  // namespace

EFI_HANDLE HostInstallPlatform(const SIM_FIRMWARE& Firmware, const std::vector<std::u16string>& Argv,
                               EFI_SYSTEM_TABLE* SystemTable) {
  BuildArgv(Argv);
  EFI_HANDLE Image = HostCreateHandle("the image");

  gLoadedImage = EFI_LOADED_IMAGE_PROTOCOL{};
  gLoadedImage.Revision = 0x1000;
  gLoadedImage.SystemTable = SystemTable;
  gLoadedImage.LoadOptionsSize = static_cast<UINT32>((gLoadOptions.size() + 1) * sizeof(CHAR16));
  gLoadedImage.LoadOptions = gLoadOptions.data();
  gLoadedImage.ImageCodeType = 1;  // loader code
  gLoadedImage.ImageDataType = EfiLoaderData;
  gLoadedImage.DeviceHandle = HostInstallVolume("RaidCapture.efi", &gLoadedImage.FilePath);
  HostInstall(Image, &gEfiLoadedImageProtocolGuid, &gLoadedImage);

  gShellInterface = EFI_SHELL_INTERFACE{};
  gShellInterface.ImageHandle = Image;
  gShellInterface.Info = &gLoadedImage;
  gShellInterface.Argv = gArgv.data();
  gShellInterface.Argc = Argv.size();
  if (Firmware.ShellInterface != 0) {
    HostInstall(Image, &gEfiShellInterfaceGuid, &gShellInterface);
  }
  gShellParameters = EFI_SHELL_PARAMETERS_PROTOCOL{gArgv.data(), Argv.size(), nullptr, nullptr, nullptr};
  if (Firmware.ShellParameters != 0) {
    HostInstall(Image, &gEfiShellParametersProtocolGuid, &gShellParameters);
  }

  // The screen: one console device with its output and its keyboard.
  EFI_HANDLE Console = HostCreateHandle("the console");
  HostInstall(Console, &gEfiSimpleTextOutProtocolGuid, HostConOut());
  HostInstall(Console, &gEfiSimpleTextInProtocolGuid, HostConIn());
  SystemTable->ConsoleInHandle = Console;
  if (SystemTable->ConOut != nullptr) {
    SystemTable->ConsoleOutHandle = Console;
    SystemTable->StandardErrorHandle = Console;
    // Output sent to a file, as OVMF's shell does it for "> file": a text
    // output of the shell's own on a handle that holds nothing else becomes
    // the console; standard error stays on the screen. Its text is what the
    // run's output records.
    if (Firmware.OutputToFile != 0) {
      EFI_HANDLE File = HostCreateHandle("the redirected output");
      HostInstall(File, &gEfiSimpleTextOutProtocolGuid, HostRedirectedConOut());
      SystemTable->ConOut = HostRedirectedConOut();
      SystemTable->ConsoleOutHandle = File;
    }
  }

  if (Firmware.HasPciRootBridge != 0) {
    gPciDeviceId = Firmware.PciDeviceId;
    gPciRootBridge = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL{};
    gPciRootBridge.Mem = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{PciUnsupported, PciUnsupported};
    gPciRootBridge.Io = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{PciUnsupported, PciUnsupported};
    gPciRootBridge.Pci = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS{PciRead, PciUnsupported};
    EFI_HANDLE Bridge = HostCreateHandle("the PCI root bridge");
    gPciRootBridge.ParentHandle = Bridge;
    HostInstall(Bridge, &gEfiPciRootBridgeIoProtocolGuid, &gPciRootBridge);
  }

  static const char* const kInstanceNames[SIM_MAX_INSTANCES] = {
      "RAID driver instance 0", "RAID driver instance 1", "RAID driver instance 2", "RAID driver instance 3"};
  for (UINT8 I = 0; I < SimInstanceCount() && I < SIM_MAX_INSTANCES; I++) {
    RAID_CONFIG_PROTOCOL* Instance = SimInstance(I);
    if (Instance != nullptr) {
      HostInstall(HostCreateHandle(kInstanceNames[I]), &gRaidConfigProtocolGuid, Instance);
    }
  }

  SystemTable->Hdr.CRC32 = 0;
  SystemTable->Hdr.CRC32 = HostCrc32(SystemTable, sizeof(EFI_SYSTEM_TABLE));
  return Image;
}

void HostInstallTestInstances(const std::vector<RAID_CONFIG_PROTOCOL*>& Instances) {
  for (size_t I = 0; I < Instances.size(); I++) {
    EFI_HANDLE Handle = HostCreateHandle("the test's driver instance " + std::to_string(I));
    if (Instances[I] != nullptr) {
      HostInstall(Handle, &gRaidConfigProtocolGuid, Instances[I]);
    } else {
      HostInstallRefused(Handle, &gRaidConfigProtocolGuid);
    }
  }
}
