// The boot-services table and the system table of the host firmware. Every
// slot of the boot services is filled: the services a run needs do their
// work, the others answer EFI_UNSUPPORTED, so a call of an unexpected service
// fails visibly instead of jumping to nowhere.
#include <cstring>

#include "host_internal.h"

namespace {

constexpr UINT32 kUefiRevision = (2u << 16) | 70u;
constexpr UINT64 kRuntimeServicesSignature = 0x56524553544E5552ULL;  // "RUNTSERV"
constexpr EFI_TPL kApplicationTpl = 4;

EFI_SYSTEM_TABLE gSystemTable;
EFI_BOOT_SERVICES gBootServices;
EFI_RUNTIME_SERVICES gRuntimeServices;
UINT64 gMonotonicCount = 0;

// One stub for any slot: deduced from the slot's own type, so every call
// goes through a function of exactly the type the caller expects.
template <typename... A>
EFI_STATUS EFIAPI Unsupported(A...) {
  return EFI_UNSUPPORTED;
}

EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) {
  return kApplicationTpl;
}

VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) {}

EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  return EFI_SUCCESS;  // time is not simulated
}

EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16* WatchdogData) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* Count) {
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = ++gMonotonicCount;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CalculateCrc32(VOID* Data, UINTN DataSize, UINT32* Crc32) {
  if (Data == nullptr || DataSize == 0 || Crc32 == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Crc32 = HostCrc32(Data, DataSize);
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMem(VOID* Destination, const VOID* Source, UINTN Length) {
  std::memmove(Destination, Source, Length);
}

VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value) {
  std::memset(Buffer, Value, Size);
}

void FillBootServices() {
  EFI_BOOT_SERVICES& Bs = gBootServices;
  Bs = EFI_BOOT_SERVICES{};
  Bs.Hdr = EFI_TABLE_HEADER{EFI_BOOT_SERVICES_SIGNATURE, kUefiRevision, sizeof(EFI_BOOT_SERVICES), 0, 0};
  Bs.RaiseTPL = RaiseTpl;
  Bs.RestoreTPL = RestoreTpl;
  Bs.AllocatePages = Unsupported;
  Bs.FreePages = Unsupported;
  Bs.GetMemoryMap = Unsupported;
  Bs.AllocatePool = HostAllocatePool;
  Bs.FreePool = HostFreePool;
  Bs.CreateEvent = Unsupported;
  Bs.SetTimer = Unsupported;
  Bs.WaitForEvent = HostWaitForEvent;
  Bs.SignalEvent = Unsupported;
  Bs.CloseEvent = Unsupported;
  Bs.CheckEvent = Unsupported;
  Bs.InstallProtocolInterface = HostInstallProtocolInterface;
  Bs.ReinstallProtocolInterface = Unsupported;
  Bs.UninstallProtocolInterface = Unsupported;
  Bs.HandleProtocol = HostHandleProtocol;
  Bs.Reserved = nullptr;
  Bs.RegisterProtocolNotify = Unsupported;
  Bs.LocateHandle = HostLocateHandle;
  Bs.LocateDevicePath = HostLocateDevicePath;
  Bs.InstallConfigurationTable = Unsupported;
  Bs.LoadImage = Unsupported;
  Bs.StartImage = Unsupported;
  Bs.Exit = HostExit;
  Bs.UnloadImage = Unsupported;
  Bs.ExitBootServices = Unsupported;
  Bs.GetNextMonotonicCount = GetNextMonotonicCount;
  Bs.Stall = Stall;
  Bs.SetWatchdogTimer = SetWatchdogTimer;
  Bs.ConnectController = Unsupported;
  Bs.DisconnectController = Unsupported;
  Bs.OpenProtocol = HostOpenProtocol;
  Bs.CloseProtocol = HostCloseProtocol;
  Bs.OpenProtocolInformation = Unsupported;
  Bs.ProtocolsPerHandle = HostProtocolsPerHandle;
  Bs.LocateHandleBuffer = HostLocateHandleBuffer;
  Bs.LocateProtocol = HostLocateProtocol;
  // Variadic in the UEFI convention and declared as plain slots: nothing
  // calls them, and no stub of a fixed type would be the right one.
  Bs.InstallMultipleProtocolInterfaces = nullptr;
  Bs.UninstallMultipleProtocolInterfaces = nullptr;
  Bs.CalculateCrc32 = CalculateCrc32;
  Bs.CopyMem = CopyMem;
  Bs.SetMem = SetMem;
  Bs.CreateEventEx = Unsupported;
  Bs.Hdr.CRC32 = HostCrc32(&Bs, sizeof(Bs));
}

}  // namespace

UINT32 HostCrc32(const VOID* Data, UINTN Size) {
  const UINT8* Bytes = static_cast<const UINT8*>(Data);
  UINT32 Crc = 0xFFFFFFFFu;
  for (UINTN I = 0; I < Size; I++) {
    Crc ^= Bytes[I];
    for (int Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
  }
  return ~Crc;
}

EFI_SYSTEM_TABLE* HostBuildSystemTable(bool WithConsole, bool WithKeyboard) {
  FillBootServices();
  gRuntimeServices = EFI_RUNTIME_SERVICES{};
  gRuntimeServices.Hdr =
      EFI_TABLE_HEADER{kRuntimeServicesSignature, kUefiRevision, sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  gMonotonicCount = 0;

  EFI_SYSTEM_TABLE& St = gSystemTable;
  St = EFI_SYSTEM_TABLE{};
  St.Hdr = EFI_TABLE_HEADER{EFI_SYSTEM_TABLE_SIGNATURE, kUefiRevision, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  St.ConIn = WithKeyboard ? HostConIn() : nullptr;
  // Without a console in the table, the text-output protocol can still be
  // found by LocateProtocol on the console's handle.
  St.ConOut = WithConsole ? HostConOut() : nullptr;
  St.StdErr = St.ConOut;
  St.RuntimeServices = &gRuntimeServices;
  St.BootServices = &gBootServices;
  HostInstallMachine(&St);
  gRuntimeServices.Hdr.CRC32 = HostCrc32(&gRuntimeServices, sizeof(gRuntimeServices));
  return &St;
}
