// The host firmware: a stand-in for UEFI firmware on Linux that runs the tool
// once against the simulated controller and checks the invariants of a run.
#pragma once

#include <string>
#include <vector>

#include "sim/sim.h"

// An image entry point, called exactly as firmware calls an application.
typedef EFI_STATUS(EFIAPI* HOST_IMAGE_ENTRY)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

struct HOST_RUN_REQUEST {
  std::string ScenarioText;  // empty: the default scenario
  std::string ScenarioName = "default.scn";  // named in scenario errors
  std::vector<std::string> Args;  // the command line without the program name
  std::vector<std::u16string> WideArgs;  // used instead of Args when not empty (UCS-2 as given)
  std::string Keys;  // each character a key; {esc} {enter} {up} {down}
  bool Attrs = false;  // mark attribute changes in Output
  HOST_IMAGE_ENTRY Entry = nullptr;  // the image's entry point; null is a harness error
  UINT32 FailAllocation = 0;  // the n-th pool allocation fails (1-based); 0: as the scenario says
  bool QueryOnly = false;       // an invariant: the image calls only the driver's query operations
  bool VolumeReadOnly = false;  // the image's volume refuses every write
  long long VolumeFreeBytes = -1;  // what the image's volume still takes; -1: no limit
  bool VolumeRefusesRename = false;  // the volumes rename nothing (as U-Boot's UEFI)
  EFI_STATUS VolumeRenameRefusal = EFI_ACCESS_DENIED;  // what they answer then (U-Boot's answer)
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
};

#define HOST_EXIT_HARNESS_ERROR 125
#define HOST_EXIT_INVARIANT_BROKEN 126

HOST_RUN_RESULT HostRun(const HOST_RUN_REQUEST& Request);

// The text of the attribute marker that Attrs puts into Output: "{0C}".
std::string HostAttributeMarker(UINTN Attribute);
