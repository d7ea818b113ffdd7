// /X: removes the RAID metadata from every disk that carries it, or from the
// disks of the /DS list.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "disk_selection.h"
#include "volume_commands.h"

static BOOLEAN ConfirmReset(const RUN_CONTEXT* Run) {
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return 1;
  }
  ConsolePrint("Selected Disks: ");
  PrintSelectedDiskIds(Run);
  ConsolePrint("\nWARNING: Resetting a disk causes all data on the disk to be lost.\n");
  ConsolePrint("This does not apply to Cache disks.\n");
  ConsolePrint("\nAre you sure you want to reset the selected disks? (y/n)");
  BOOLEAN Yes = ConfirmYesNo();
  ConsolePrint("\n");
  return Yes;
}

UINT16 ResetDisksCommand(RUN_CONTEXT* Run) {
  ClearDriverSelection(Run);
  UINT32 Level = 0;
  UINT8 AutoSelect = IsOptionGiven(&Run->Options, OPTION_DS) ? 0 : 1;
  UINT16 Selection = SelectDisks(Run, &Level, /*ForCreate*/ 0, AutoSelect);
  // A SMART event does not keep a disk from losing its metadata.
  if (Selection != SELECT_SUCCESS && Selection != SELECT_SMART_EVENT) {
    ConsolePrint("ERROR: %s\n", gSelectionMessages[Selection < SELECTION_MESSAGE_COUNT ? Selection : 1]);
    return 1;
  }
  if (!ConfirmReset(Run)) {
    return 1;
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  if (!Quiet) {
    ConsolePrint("Removing MetaData from selected disks...");
  }
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    if (Run->DiskSelection[Slot] == 0) {
      continue;
    }
    // A refusal leaves the disks after it as they are; nothing is committed.
    if (DiskStepFailed(Run, ResetDisk(Run->Controller, Slot))) {
      return 1;
    }
  }
  if (!Quiet) {
    ConsolePrint("Completed\n");
  }
  return 0;
}
