// The main routine: finds every RAID_CONFIG_PROTOCOL instance, opens it,
// checks the version of every instance named "SATA", runs the dispatcher,
// and closes and frees everything again. The run's state lives in one
// record on this routine's stack.
#include "frame/shell_entry.h"

#include "dispatch.h"
#include "tool_entry.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_interfaces.h"
#include "driver/raid_ops.h"
#include "driver/tool_identity.h"

// The interface count is 8-bit and 0xFF means "no controller" to the
// lookup, so at most 255 instances can be addressed.
#define MAX_INTERFACES 255
#define MAX_ARGUMENTS 0xFFFF

// The controllers the dispatcher and the reports address: the tool's own
// constant, never the driver's name string.
static constexpr const CHAR8* kControllerNames[] = {kSupportedControllerName};

static VOID PrintNoDriver() { ConsolePrint("ERROR: No supported drivers found.  Exiting...\n"); }

// A slot of the interface counts only within the size it declares.
static BOOLEAN OffersVersionTable(const RAID_CONFIG_PROTOCOL* Interface) {
  return Interface->InterfaceSize >= offsetof(RAID_CONFIG_PROTOCOL, GetVersionTable) + sizeof(VOID*) &&
         Interface->GetVersionTable != nullptr;
}

#define HANDSHAKE_PASSED 0
#define HANDSHAKE_NOT_TESTED 1  // another name: opened, but never tested
#define HANDSHAKE_FAILED 2      // the message has been printed

// The driver's side of the message names its product version, or "unknown"
// when it gave no version table.
static VOID PrintVersionMismatch(const RAID_CONFIG_PROTOCOL* Interface, const CHAR8* Name,
                                 const RAID_VERSION_TABLE* Table) {
  CHAR8 Version[sizeof("65535.65535")];
  const CHAR8* DriverVersion = "unknown";
  if (Table != nullptr) {
    FormatText(Version, sizeof(Version), "%d.%d", Table->Entry[VERSION_ENTRY_MAJOR], Table->Entry[VERSION_ENTRY_MINOR]);
    DriverVersion = Version;
  }
  ConsolePrint(
      "ERROR: Tolvek version mismatch\n%s Driver protocol version: %d size: %d Product version: %s\n"
      "%s protocol version: %d size: %d Product version: %d.%d\n",
      Name, Interface->ProtocolVersion, Interface->InterfaceSize, DriverVersion, kToolFileName,
      TOOL_PROTOCOL_VERSION, TOOL_INTERFACE_SIZE, TOOL_PRODUCT_MAJOR, TOOL_PRODUCT_MINOR);
}

// Only an instance named exactly "SATA" is tested. A driver that gives no
// version table cannot prove its product version: that fails like any other
// mismatch, naming the version it lacks as unknown.
static UINT8 CheckInstanceVersion(RAID_CONFIG_PROTOCOL* Interface) {
  const CHAR8* Name = InstanceName(Interface);
  if (CompareText(Name, kSupportedControllerName, TEXT_COMPARE_ALL) != 0) {
    return HANDSHAKE_NOT_TESTED;
  }
  const RAID_VERSION_TABLE* Table = OffersVersionTable(Interface) ? Interface->GetVersionTable(Interface) : nullptr;
  if (Table != nullptr && Interface->ProtocolVersion == TOOL_PROTOCOL_VERSION &&
      Interface->InterfaceSize == TOOL_INTERFACE_SIZE && Table->Entry[VERSION_ENTRY_MAJOR] == TOOL_PRODUCT_MAJOR &&
      Table->Entry[VERSION_ENTRY_MINOR] == TOOL_PRODUCT_MINOR) {
    return HANDSHAKE_PASSED;
  }
  PrintVersionMismatch(Interface, Name, Table);
  return HANDSHAKE_FAILED;
}

// Closes what was opened, whatever the instances' names, also when a
// failure ends the run early.
static VOID CloseInterfaces(EFI_HANDLE* Handles, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    (void)gBS->CloseProtocol(Handles[Index], &gRaidConfigProtocolGuid, gImageHandle, nullptr);
  }
}

// Opens the protocol on each handle into gRaidConfigInterfaces and tests
// every "SATA" instance as soon as it is open, in handle order; the first
// failed open or failed handshake ends the run (its message printed). Opened
// receives how many handles are open. 1 when at least one instance passed
// and none failed.
static UINT8 OpenAndCheckInterfaces(EFI_HANDLE* Handles, UINTN Count, UINTN* Opened) {
  BOOLEAN Supported = 0;
  for (*Opened = 0; *Opened < Count;) {
    UINTN Index = *Opened;
    EFI_STATUS Status = gBS->OpenProtocol(Handles[Index], &gRaidConfigProtocolGuid,
                                          reinterpret_cast<VOID**>(&gRaidConfigInterfaces[Index]), gImageHandle,
                                          nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    if (EFI_ERROR(Status)) {
      ConsolePrint("ERROR: Failed to open required protocols on one of the drivers.  Exiting...\n");
      return 0;
    }
    *Opened = Index + 1;
    UINT8 Handshake = CheckInstanceVersion(gRaidConfigInterfaces[Index]);
    if (Handshake == HANDSHAKE_FAILED) {
      return 0;
    }
    Supported |= Handshake == HANDSHAKE_PASSED;
  }
  if (!Supported) {
    PrintNoDriver();
    return 0;
  }
  return 1;
}

// The dispatcher counts arguments in 16 bits: a longer command line is
// refused whole rather than cut to the count that remains after narrowing.
// Its result is signed 16-bit; widening keeps -1 as -1.
static INT32 Dispatch(RUN_CONTEXT* Run, UINT32 Argc, CHAR8** Argv) {
  if (Argc > MAX_ARGUMENTS) {
    PrintInvalidCommandLine();
    return 1;
  }
  return DispatchCommand(Run, static_cast<UINT16>(Argc), Argv);
}

static INT32 RunWithInterfaces(RUN_CONTEXT* Run, EFI_HANDLE* Handles, UINTN Count, UINT32 Argc, CHAR8** Argv) {
  gRaidConfigInterfaceCount = static_cast<UINT8>(Count);
  UINTN Opened = 0;
  INT32 Result = 1;
  if (OpenAndCheckInterfaces(Handles, Count, &Opened) != 0) {
    Result = Dispatch(Run, Argc, Argv);
  }
  CloseInterfaces(Handles, Opened);
  return Result;
}

// More than 255 instances cannot all be addressed or tested: rather than drop
// some silently, the run is refused as if no supported driver were there.
// The interface array holds at least one entry, so that a search that found
// nothing still ends with its message and not with an empty allocation.
INT32 ToolMain(UINT32 Argc, CHAR8** Argv) {
  RUN_CONTEXT Run = {};
  Run.ControllerCount = 1;
  Run.ControllerNames = kControllerNames;
  UINTN HandleCount = 0;
  EFI_HANDLE* Handles = nullptr;
  EFI_STATUS Search = gBS->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &HandleCount, &Handles);
  if (EFI_ERROR(Search)) {
    HandleCount = 0;
  }
  INT32 Result = 1;
  if (HandleCount > MAX_INTERFACES) {
    PrintNoDriver();
  } else {
    UINTN Entries = HandleCount > 0 ? HandleCount : 1;
    gRaidConfigInterfaces = static_cast<RAID_CONFIG_PROTOCOL**>(AllocateMemory(Entries * sizeof(VOID*)));
    if (gRaidConfigInterfaces != nullptr) {
      FillBytes(gRaidConfigInterfaces, 0, Entries * sizeof(VOID*));
      if (HandleCount == 0) {
        PrintNoDriver();
      } else {
        Result = RunWithInterfaces(&Run, Handles, HandleCount, Argc, Argv);
      }
      FreeMemory(gRaidConfigInterfaces);
    }
  }
  ResetRaidInterfaces();
  if (Handles != nullptr) {
    FreeMemory(Handles);
  }
  return Result;
}

extern "C" EFI_STATUS EFIAPI TolvekSataEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, ToolMain);
}
