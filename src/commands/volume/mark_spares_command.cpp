// /SP: marks the disks of the /DS list as spares.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "disk_selection.h"
#include "volume_commands.h"

#define FEATURE_SPARES 11u

// Lists the disks and asks. Only a pass-through disk (in no volume) can be
// a spare; a listed disk that is not one ends the command.
static RUN_RESULT ConfirmSpares(const RUN_CONTEXT* Run, const UINT32* ListedDisks, BOOLEAN* Yes) {
  *Yes = 1;
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return RUN_DONE;
  }
  ClearDriverSelection(Run);
  ConsolePrint("Selected Disks:\n");
  for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT; Slot++) {
    if (ListedDisks[Slot] == DEVICE_ID_NONE) {
      continue;
    }
    RAID_DISK_INFO Disk = {};
    (void)GetDiskInfo(Run->Controller, Slot, &Disk);  // the list has just read it
    if ((Disk.State & PASSTHRU_DISK) == 0) {
      ConsolePrint("\nERROR: Disk(s) already claimed for RAID\n");
      return RUN_REFUSED;
    }
    // The model number is read within its field, whatever the driver left in it.
    Disk.ModelNo[sizeof(Disk.ModelNo) - 1] = '\0';
    ConsolePrint("-  ID: %d.%d  %s\n", GetDeviceIdMajor(Run->Controller, Disk.DeviceId),
                 GetDeviceIdMinor(Run->Controller, Disk.DeviceId), Disk.ModelNo);
  }
  ConsolePrint("\nWARNING: All data on the selected disks will be lost.");
  ConsolePrint("\nAre you sure you want to mark the selected disks as spares? (y/n)");
  *Yes = ConfirmYesNo();
  return RUN_DONE;
}

static RUN_RESULT MarkListedSpares(const RUN_CONTEXT* Run, UINT32* ListedDisks) {
  if (IsFeatureSupported(Run->Controller, FEATURE_SPARES) == 0) {
    ConsolePrint("ERROR: Spares not supported\n");
    return RUN_REFUSED;
  }
  if (IsOptionGiven(&Run->Options, OPTION_DS) == 0) {
    ConsolePrint("ERROR: /DS is a required parameter of /SP\n");
    return RUN_REFUSED;
  }
  UINT16 Selection = ParseDiskList(Run, ListedDisks, /*ForCreate*/ 1);
  if (Selection != SELECT_SUCCESS) {
    ConsolePrint("ERROR: %s\n", gSelectionMessages[Selection < SELECTION_MESSAGE_COUNT ? Selection : 1]);
    return RUN_REFUSED;
  }
  BOOLEAN Yes = 0;
  if (ConfirmSpares(Run, ListedDisks, &Yes) != RUN_DONE || !Yes) {
    return RUN_REFUSED;
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  if (!Quiet) {
    ConsolePrint("Marking selected disks as spares...");
  }
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < DiskCount && Slot < LISTED_DISK_COUNT; Slot++) {
    if (ListedDisks[Slot] == DEVICE_ID_NONE) {
      continue;
    }
    // The dispatcher commits after /SP whatever the result: disks marked
    // before a refusal stay marked.
    if (CheckDiskStep(Run, MarkSpare(Run->Controller, FindDiskSlot(Run, ListedDisks[Slot]))) != RUN_DONE) {
      return RUN_FAILED;
    }
  }
  if (!Quiet) {
    ConsolePrint("Completed\n");
  }
  return RUN_DONE;
}

static RUN_RESULT MarkSparesCommand(RUN_CONTEXT* Run) {
  UINT32* ListedDisks = static_cast<UINT32*>(AllocateMemory(LISTED_DISK_COUNT * sizeof(UINT32)));
  if (ListedDisks == nullptr) {
    ConsolePrint("ERROR: Failed to allocate memory for RaidConfig structure\n");
    return RUN_FAILED;
  }
  RUN_RESULT Result = MarkListedSpares(Run, ListedDisks);
  FreeMemory(ListedDisks);
  return Result;
}

// Disks marked before a refusal stay marked, so the dispatcher commits
// whatever the command returned.
constexpr COMMAND_DESCRIPTOR kMarkSparesCommand = {OPTION_SP, COMMIT_ALWAYS, 0, 0, MarkSparesCommand, nullptr};
