// The main routine: finds every RAID_CONFIG_PROTOCOL instance, opens it,
// checks the version of every instance named "SATA", runs the dispatcher,
// and closes and frees everything again. The run's state, the instances
// found and opened among it, lives in one record on this routine's stack.
#include "frame/shell_entry.h"

#include "dispatch.h"
#include "tool_entry.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_handshake.h"
#include "driver/raid_ops.h"
#include "driver/tool_identity.h"

// The most instances the tool opens and tests; a machine with more is
// refused whole (ToolMain).
#define MAX_INTERFACES 255
#define MAX_ARGUMENTS 0xFFFF

// The controllers the dispatcher and the reports address: the tool's own
// constant, never the driver's name string.
static constexpr const CHAR8* kControllerNames[] = {kSupportedControllerName};
#define CONTROLLER_COUNT (sizeof(kControllerNames) / sizeof(kControllerNames[0]))

static VOID PrintNoDriver() { ConsolePrint("ERROR: No supported drivers found.  Exiting...\n"); }

static constexpr const CHAR8* kOpenFailed =
    "ERROR: Failed to open required protocols on one of the drivers.  Exiting...\n";

// The driver's side of the message names its product version, or "unknown"
// when it gave no version table.
static VOID PrintVersionMismatch(const RAID_CONFIG_PROTOCOL* Interface, const RAID_VERSION_TABLE* Table) {
  CHAR8 Version[sizeof("65535.65535")];
  const CHAR8* DriverVersion = "unknown";
  if (Table != nullptr) {
    FormatText(Version, sizeof(Version), "%d.%d", Table->Entry[VERSION_ENTRY_MAJOR], Table->Entry[VERSION_ENTRY_MINOR]);
    DriverVersion = Version;
  }
  ConsolePrint(
      "ERROR: Tolvek version mismatch\n%s Driver protocol version: %d size: %d Product version: %s\n"
      "%s protocol version: %d size: %d Product version: %d.%d\n",
      kSupportedControllerName, Interface->ProtocolVersion, Interface->InterfaceSize, DriverVersion, kToolFileName,
      RAID_PROTOCOL_VERSION, RAID_INTERFACE_SIZE, TOOL_PRODUCT_MAJOR, TOOL_PRODUCT_MINOR);
}

// Each "SATA" instance is tested as soon as it is open, so a refused one
// ends the run before a later handle is even opened. Context is the
// run's "an instance passed".
static RUN_RESULT TestOpenedInstance(VOID* Context, RAID_CONFIG_PROTOCOL* Interface) {
  const RAID_VERSION_TABLE* Table;
  UINT8 Verdict = RaidTestInstance(Interface, &Table);
  if (Verdict == RAID_INSTANCE_REFUSED) {
    PrintVersionMismatch(Interface, Table);
    return RUN_REFUSED;
  }
  BOOLEAN* Supported = static_cast<BOOLEAN*>(Context);
  *Supported |= Verdict == RAID_INSTANCE_PASSED;
  return RUN_DONE;
}

// The dispatcher counts arguments in 16 bits: a longer command line is
// refused whole rather than cut to the count that remains after narrowing.
static RUN_RESULT Dispatch(RUN_CONTEXT* Run, UINT32 Argc, CHAR8** Argv) {
  if (Argc > MAX_ARGUMENTS) {
    PrintInvalidCommandLine();
    return RUN_REFUSED;
  }
  return DispatchCommand(Run, static_cast<UINT16>(Argc), Argv);
}

// Each controller is found once among the opened instances; the run
// carries what was found down to every command.
static RUN_RESULT RunOnInstances(RUN_CONTEXT* Run, UINT32 Argc, CHAR8** Argv) {
  RAID_CONTROLLER Controllers[CONTROLLER_COUNT];
  for (UINTN Index = 0; Index < CONTROLLER_COUNT; Index++) {
    Controllers[Index] = RaidFindController(&Run->Instances, kControllerNames[Index]);
  }
  Run->ControllerCount = CONTROLLER_COUNT;
  Run->Controllers = Controllers;
  RUN_RESULT Result = Dispatch(Run, Argc, Argv);
  Run->ControllerCount = 0;  // the records end with this call
  Run->Controllers = nullptr;
  return Result;
}

// More than 255 instances cannot all be addressed or tested: rather than drop
// some silently, the run is refused as if no supported driver were there.
// The shell entry turns RUN_DONE into EFI_SUCCESS and every other result
// into EFI_INVALID_PARAMETER.
INT32 ToolMain(UINT32 Argc, CHAR8** Argv) {
  RUN_CONTEXT Run = {};
  RAID_INSTANCES* Found = &Run.Instances;
  EFI_STATUS Search =
      gBS->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &Found->Count, &Found->Handles);
  if (EFI_ERROR(Search)) {
    Found->Count = 0;
  }
  RUN_RESULT Result = RUN_REFUSED;
  if (Found->Count > MAX_INTERFACES) {
    PrintNoDriver();
  } else {
    BOOLEAN Supported = 0;
    const RAID_HANDSHAKE How = {kOpenFailed, /*NoMemory*/ nullptr, TestOpenedInstance, &Supported};
    // A handle that failed to open or an instance refused has printed its
    // message; the array that could not be had ends the run quietly.
    RUN_RESULT Handshake = RaidOpenInstances(Found, &How);
    if (Handshake != RUN_DONE) {
      Result = Handshake;
    } else if (!Supported) {
      PrintNoDriver();
    } else {
      Result = RunOnInstances(&Run, Argc, Argv);
    }
    RaidCloseInstances(Found);
  }
  if (Found->Handles != nullptr) {
    FreeMemory(Found->Handles);
  }
  return Result;
}

extern "C" EFI_STATUS EFIAPI TolvekSataEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, ToolMain);
}
