// The dispatcher: the parse and the rules, the tool's limits against the
// driver, the one command the command table picks, and the commit its
// descriptor asks for.
#include "dispatch.h"

#include "cmdline/options.h"
#include "cmdline/rules.h"
#include "commands/command_table.h"
#include "driver/raid_ops.h"
#include "driver/tool_identity.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"

// The most disks present and arrays the tool can show and configure.
#define MAX_PRESENT_DISKS 11
#define MAX_ARRAYS 16

#define RESTART_NOTICE                                                                                  \
  " \nYou MUST restart your system for your changes to take effect.                                       " \
  "\nAny drives you have created or changed must be formatted\nAFTER you restart.\n\n"

// The first row whose option is given; the last row, the help screen, when
// none is.
static const COMMAND_DESCRIPTOR* ChooseCommand(const PARSED_OPTIONS* Options) {
  UINTN Row = 0;
  while (Row + 1 < COMMAND_TABLE_SIZE && !IsOptionGiven(Options, kCommandTable[Row]->Option)) {
    Row++;
  }
  return kCommandTable[Row];
}

static RUN_RESULT RunCommand(RUN_CONTEXT* Run, UINT16 Argc) {
  const COMMAND_DESCRIPTOR* Command = Run->Command;
  if (Command->LimitArguments && CheckOptionArgCount(&Run->Options, Command->Option, Argc) != RUN_DONE) {
    ConsolePrint("ERROR: Too many arguments.\n");
    return RUN_REFUSED;
  }
  RUN_RESULT Result = Command->Run(Run);
  if (Command->Commit == COMMIT_ALWAYS || (Command->Commit == COMMIT_AFTER_SUCCESS && Result == RUN_DONE)) {
    if (Command->Commit == COMMIT_AFTER_SUCCESS && !IsOptionGiven(&Run->Options, OPTION_Q)) {
      ConsolePrint(RESTART_NOTICE);
    }
    // The driver keeps the change whatever it answers; there is nothing to undo.
    (void)CommitChanges(Run->Controller);
  }
  return Result;
}

// The limits come before any command, help and version included: a driver
// beyond them is refused as a whole.
static RUN_RESULT CheckDriverLimits(const RUN_CONTEXT* Run) {
  if (GetPresentDiskCount(Run->Controller) > MAX_PRESENT_DISKS) {
    ConsolePrint("ERROR: %s supports fewer disks than found on EFI Driver\n", kToolFileName);
    return RUN_REFUSED;
  }
  if (GetArrayCount(Run->Controller) > MAX_ARRAYS) {
    ConsolePrint("ERROR: %s supports fewer arrays than found on EFI Driver\n", kToolFileName);
    return RUN_REFUSED;
  }
  return RUN_DONE;
}

VOID PrintInvalidCommandLine() { ConsolePrint("ERROR: Invalid Command Line. Specify option \"/?\" for help.\n"); }

// Every command addresses the first of the run's controllers.
static VOID SelectController(RUN_CONTEXT* Run) {
  Run->Controller = (Run->ControllerCount > 0 && Run->Controllers != nullptr) ? &Run->Controllers[0] : &kNoController;
}

RUN_RESULT DispatchCommand(RUN_CONTEXT* Run, UINT16 Argc, CHAR8** Argv) {
  if (ParseCommandLine(Argc, Argv, &Run->Options) != RUN_DONE) {
    PrintInvalidCommandLine();
    return RUN_REFUSED;
  }
  if (CheckOptionRules(&Run->Options) != RUN_DONE) {
    return RUN_REFUSED;
  }
  SelectController(Run);
  Run->VersionTable = GetVersionTable(Run->Controller);
  if (CheckDriverLimits(Run) != RUN_DONE) {
    return RUN_REFUSED;
  }
  Run->Command = ChooseCommand(&Run->Options);

  UINT8 SlotCount = GetDiskCount(Run->Controller);
  Run->DiskSelection = static_cast<UINT8*>(AllocateMemory(SlotCount));
  if (Run->DiskSelection == nullptr) {
    ConsolePrint("ERROR: Failed to allocate memory for RaidConfig structure\n");
    return RUN_FAILED;
  }
  FillBytes(Run->DiskSelection, 0, SlotCount);

  RUN_RESULT Result = RunCommand(Run, Argc);

  FreeMemory(Run->DiskSelection);
  Run->DiskSelection = nullptr;
  return Result;
}
