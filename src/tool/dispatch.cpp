// The dispatcher: the run context, the tool's limits against the driver, one
// command in a fixed order, and the commit after a successful change.
#include "dispatch.h"

#include "commands/accel/accel_commands.h"
#include "commands/report/reports.h"
#include "commands/volume/volume_commands.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "driver/tool_identity.h"
#include "cmdline/help_screen.h"
#include "cmdline/options.h"
#include "cmdline/rules.h"

// The most disks present and arrays the tool can show and configure.
#define MAX_PRESENT_DISKS 11
#define MAX_ARRAYS 16

#define COMMIT_NEVER 0
#define COMMIT_AFTER_SUCCESS 1  // with the restart notice unless /Q
#define COMMIT_ALWAYS 2         // whatever the result, without the notice

#define RESTART_NOTICE                                                                                  \
  " \nYou MUST restart your system for your changes to take effect.                                       " \
  "\nAny drives you have created or changed must be formatted\nAFTER you restart.\n\n"

static UINT16 RunInformationReport(RUN_CONTEXT* Run) {
  // The report's own failures never fail the run.
  InformationReport(Run);
  return 0;
}
static UINT16 RunEnableMasterDisk(RUN_CONTEXT* Run) { return EnableRecoveryDiskCommand(Run, /*Action*/ 3); }
static UINT16 RunEnableRecoveryDisk(RUN_CONTEXT* Run) { return EnableRecoveryDiskCommand(Run, /*Action*/ 2); }
static UINT16 RunHelp(RUN_CONTEXT* Run) {
  ShowHelp(&Run->Options);
  return 0;
}

// The first row whose option is given runs; the last row runs when none is.
struct DISPATCH_ROW {
  OPTION_ID Option;
  UINT16 (*Run)(RUN_CONTEXT* Run);
  UINT8 Commit;
  UINT8 LimitArguments;  // nothing on the line but the option and its parameters
};

static constexpr DISPATCH_ROW kDispatchRows[] = {
    {OPTION_I, RunInformationReport, COMMIT_NEVER, 0},
    {OPTION_ST, StatusReport, COMMIT_NEVER, 0},
    {OPTION_C, CreateCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_D, DeleteCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_X, ResetDisksCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_SP, MarkSparesCommand, COMMIT_ALWAYS, 0},
    {OPTION_V, VersionReport, COMMIT_NEVER, 0},
    {OPTION_EM, RunEnableMasterDisk, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_ER, RunEnableRecoveryDisk, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_CONCAT, ConcatenateCommand, COMMIT_AFTER_SUCCESS, 1},
    {OPTION_DECONCAT, DeconcatenateCommand, COMMIT_AFTER_SUCCESS, 1},
    {OPTION_ACCEL, AccelerateCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_RA, RemoveAccelerationCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_SD, SynchronizeCacheCommand, COMMIT_AFTER_SUCCESS, 0},
    {OPTION_HELP, RunHelp, COMMIT_NEVER, 0},
};

static const DISPATCH_ROW* ChooseRow(const PARSED_OPTIONS* Options) {
  const DISPATCH_ROW* Last = &kDispatchRows[sizeof(kDispatchRows) / sizeof(kDispatchRows[0]) - 1];
  const DISPATCH_ROW* Row = kDispatchRows;
  while (Row != Last && !IsOptionGiven(Options, Row->Option)) {
    Row++;
  }
  return Row;
}

static UINT16 RunRow(RUN_CONTEXT* Run, const DISPATCH_ROW* Row, UINT16 Argc) {
  if (Row->LimitArguments && CheckOptionArgCount(&Run->Options, Row->Option, Argc) != RUN_DONE) {
    ConsolePrint("ERROR: Too many arguments.\n");
    return 1;
  }
  UINT16 Result = Row->Run(Run);
  if (Row->Commit == COMMIT_ALWAYS || (Row->Commit == COMMIT_AFTER_SUCCESS && Result == 0)) {
    if (Row->Commit == COMMIT_AFTER_SUCCESS && !IsOptionGiven(&Run->Options, OPTION_Q)) {
      ConsolePrint(RESTART_NOTICE);
    }
    // The driver keeps the change whatever it answers; there is nothing to undo.
    (void)CommitChanges(Run->Controller);
  }
  return Result;
}

// The limits come before any command, help and version included: a driver
// beyond them is refused as a whole.
static UINT16 CheckDriverLimits(const RUN_CONTEXT* Run) {
  if (GetPresentDiskCount(Run->Controller) > MAX_PRESENT_DISKS) {
    ConsolePrint("ERROR: %s supports fewer disks than found on EFI Driver\n", kToolFileName);
    return 1;
  }
  if (GetArrayCount(Run->Controller) > MAX_ARRAYS) {
    ConsolePrint("ERROR: %s supports fewer arrays than found on EFI Driver\n", kToolFileName);
    return 1;
  }
  return 0;
}

VOID PrintInvalidCommandLine() { ConsolePrint("ERROR: Invalid Command Line. Specify option \"/?\" for help.\n"); }

// Every command addresses the first of the run's controllers.
static VOID SelectController(RUN_CONTEXT* Run) {
  Run->Controller = (Run->ControllerCount > 0 && Run->ControllerNames != nullptr) ? Run->ControllerNames[0] : "";
}

INT16 DispatchCommand(RUN_CONTEXT* Run, UINT16 Argc, CHAR8** Argv) {
  if (ParseCommandLine(Argc, Argv, &Run->Options) != RUN_DONE) {
    PrintInvalidCommandLine();
    return 1;
  }
  if (CheckOptionRules(&Run->Options) != RUN_DONE) {
    return 1;
  }
  SelectController(Run);
  Run->VersionTable = GetVersionTable(Run->Controller);
  if (CheckDriverLimits(Run) != 0) {
    return 1;
  }

  UINT8 SlotCount = GetDiskCount(Run->Controller);
  Run->DiskSelection = static_cast<UINT8*>(AllocateMemory(SlotCount));
  if (Run->DiskSelection == nullptr) {
    ConsolePrint("ERROR: Failed to allocate memory for RaidConfig structure\n");
    return 1;
  }
  FillBytes(Run->DiskSelection, 0, SlotCount);

  UINT16 Result = RunRow(Run, ChooseRow(&Run->Options), Argc);

  FreeMemory(Run->DiskSelection);
  Run->DiskSelection = nullptr;
  // A command's 16-bit result is signed from here on: 0xFFFF is -1.
  return static_cast<INT16>(Result);
}
