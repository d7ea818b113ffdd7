// The host firmware: a stand-in for UEFI firmware on Linux that runs the tool
// once against the simulated controller and checks the invariants of a run.
// A test uses the same firmware in-process as its fixture: started as a run
// starts it, the test's own code in place of the image, finished and checked
// as a run is.
#pragma once

#include <string>
#include <vector>

#include "host/host_machine_input.h"
#include "sim/sim.h"

// An image entry point, called exactly as firmware calls an application.
typedef EFI_STATUS(EFIAPI* HOST_IMAGE_ENTRY)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

struct HOST_RUN_REQUEST {
  std::string ScenarioText;  // empty: the default scenario
  std::string ScenarioName = "default.scn";  // named in scenario errors
  std::vector<std::string> Args;  // the command line without the program name
  std::vector<std::u16string> WideArgs;  // used instead of Args when not empty (UCS-2 as given)
  std::string Keys;  // each character a key; {esc} {enter} {up} {down}, ... (README.md, "Keys")
  bool Attrs = false;  // mark attribute changes in Output
  // Output is the log of the console's calls instead, in order: "@0C" for
  // each SetAttribute(0x0C) (refused ones too), "[text]" for each OutputString.
  bool ConsoleCalls = false;
  // The console's current text mode: the scenario's size. Mode 0 is 80 x 25
  // (as UEFI has it), any other below the current one is not supported.
  UINT8 ConsoleMode = 0;
  HOST_IMAGE_ENTRY Entry = nullptr;  // the image's entry point; null is a harness error
  UINT32 FailAllocation = 0;  // the n-th pool allocation fails (1-based); 0: as the scenario says
  bool QueryOnly = false;       // an invariant: the image calls only the driver's query operations
  bool VolumeReadOnly = false;  // the image's volume refuses every write
  long long VolumeFreeBytes = -1;  // what the image's volume still takes; -1: no limit
  bool VolumeRefusesRename = false;  // the volumes rename nothing (as U-Boot's UEFI)
  EFI_STATUS VolumeRenameRefusal = EFI_ACCESS_DENIED;  // what they answer then (U-Boot's answer)
  // Every GetInfo, or every Write, on the volumes fails with this status
  // (EFI_SUCCESS: none does). A failed GetInfo leaves every byte of the
  // buffer 0xFF, so a caller that reads it all the same finds a folder; a
  // failed Write writes nothing (U-Boot's UEFI answers EFI_NOT_FOUND for a
  // read-only disk).
  EFI_STATUS VolumeGetInfoFailure = EFI_SUCCESS;
  EFI_STATUS VolumeWriteFailure = EFI_SUCCESS;
  std::string SecondVolumeRoot;      // a host folder: the root of a second volume, FS1: (empty: none)
  bool SecondVolumeReadOnly = false;
  // The shell's protocol comes with the shell parameters protocol, as the
  // UEFI Shell offers both; the legacy shell interface alone offers none.
  // Its current folder: "FS1:\dir"; empty: FS0: and the host's current
  // folder; none at all (the prompt "Shell>") with ShellHasCurrentFolder false.
  std::string ShellCurrentFolder;
  bool ShellHasCurrentFolder = true;
  // False for an image that is no command, such as the probe, which calls
  // every operation once to show its answer and then commits: it is not
  // judged by the rules on failed or missing changing operations.
  bool JudgeFailedChanges = true;
  // Driver instances of the test's own, each on a handle of its own after the
  // simulated ones (a scenario whose instance 0 is not present has none). A
  // null entry is a handle with the protocol that refuses to be opened
  // (EFI_ACCESS_DENIED, as when a driver holds it exclusively).
  std::vector<RAID_CONFIG_PROTOCOL*> DriverInstances;
  // SMBIOS entry points and tables, the clock and the vendor given byte for
  // byte instead of the scenario's (host_machine_input.h).
  HOST_MACHINE_INPUT Machine;
};

// One pool block the image was given.
struct HOST_POOL_BLOCK {
  UINTN Size = 0;
  bool Freed = false;
};

// One OpenProtocol or CloseProtocol call, as asked and answered.
struct HOST_PROTOCOL_CALL {
  bool Close = false;
  EFI_GUID Protocol{};
  EFI_HANDLE Handle = nullptr;
  EFI_HANDLE Agent = nullptr;
  EFI_HANDLE Controller = nullptr;
  UINT32 Attributes = 0;  // of an open
  EFI_STATUS Status = EFI_SUCCESS;
};

// One key the image read, and how many driver calls had been made by then.
struct HOST_KEY_READ {
  std::string Key;  // as scripted: "y", "{esc}", ...
  UINT32 CallIndex = 0;
};

struct HOST_RUN_RESULT {
  EFI_STATUS Status = 0;      // what the image returned
  int ExitCode = 0;           // low byte of Status; 125 harness error; 126 invariant broken
  std::string Output;         // what the tool wrote to the console, byte for byte
  std::string Error;          // harness error or broken invariants, one per line
  std::vector<SIM_CALL> Calls;  // the driver call log
  unsigned Commits = 0;
  std::string CommittedState;  // scenario text of the committed state (empty: nothing committed)
  unsigned Allocations = 0;    // pool allocations asked for, LocateHandleBuffer's included
  UINT32 ServiceCalls[SIM_FAULT_COUNT] = {};  // calls of each service a scenario can fail (SIM_FAULT_...)
  unsigned KeysLeft = 0;       // scripted keys the image never read
  std::vector<HOST_KEY_READ> KeysRead;  // in the order read
  std::vector<HOST_POOL_BLOCK> Blocks;  // every pool block handed out, in allocation order
  std::vector<HOST_PROTOCOL_CALL> ProtocolCalls;  // every OpenProtocol and CloseProtocol, in order
};

#define HOST_EXIT_HARNESS_ERROR 125
#define HOST_EXIT_INVARIANT_BROKEN 126

// Start, the entry, finish.
HOST_RUN_RESULT HostRun(const HOST_RUN_REQUEST& Request);

// ---------------------------------------------------------------------------
// The host firmware as a fixture, one at a time: HostRun in three steps, so
// that a test's code can call the firmware between them (through the tables,
// as an image does) or run an entry of its own.

struct HOST_FIXTURE {
  EFI_HANDLE ImageHandle = nullptr;
  EFI_SYSTEM_TABLE* SystemTable = nullptr;  // null when the firmware did not start
  std::string Error;  // why not: a bad scenario or key script
};

// A freshly started firmware, set up from the scenario and the request
// exactly as for HostRun (Entry is not needed); a fixture left unfinished
// is released first. Outside an image, a key asked for after the last one
// scripted is a harness error kept for the finish, and the keyboard answers
// as one without a key (the wait EFI_DEVICE_ERROR, the read EFI_NOT_READY).
HOST_FIXTURE HostFixtureStart(const HOST_RUN_REQUEST& Request);
// Runs an image's entry on the started firmware as HostRun does (Exit, keys
// used up); its status is the run's.
EFI_STATUS HostFixtureEnter(HOST_IMAGE_ENTRY Entry);
// What the console received since the start or the last take, taken out of
// the output (in the form the request asked for).
std::string HostFixtureTakeOutput();
// Ends the run as HostRun ends it: the result (Output what was not taken),
// the invariants checked, and everything the code left behind released.
HOST_RUN_RESULT HostFixtureFinish();

// The text of the attribute marker that Attrs puts into Output: "{0C}".
std::string HostAttributeMarker(UINTN Attribute);
