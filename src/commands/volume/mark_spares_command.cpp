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
static UINT16 ConfirmSpares(const RUN_CONTEXT* Run, const UINT32* ListedDisks, BOOLEAN* Yes) {
  *Yes = 1;
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return 0;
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
      return 1;
    }
    // The model number is read within its field, whatever the driver left in it.
    Disk.ModelNo[sizeof(Disk.ModelNo) - 1] = '\0';
    ConsolePrint("-  ID: %d.%d  %s\n", GetDeviceIdMajor(Run->Controller, Disk.DeviceId),
                 GetDeviceIdMinor(Run->Controller, Disk.DeviceId), Disk.ModelNo);
  }
  ConsolePrint("\nWARNING: All data on the selected disks will be lost.");
  ConsolePrint("\nAre you sure you want to mark the selected disks as spares? (y/n)");
  *Yes = ConfirmYesNo();
  return 0;
}

static UINT16 MarkListedSpares(const RUN_CONTEXT* Run, UINT32* ListedDisks) {
  if (IsFeatureSupported(Run->Controller, FEATURE_SPARES) == 0) {
    ConsolePrint("ERROR: Spares not supported\n");
    return 1;
  }
  if (IsOptionGiven(&Run->Options, OPTION_DS) == 0) {
    ConsolePrint("ERROR: /DS is a required parameter of /SP\n");
    return 1;
  }
  UINT16 Selection = ParseDiskList(Run, ListedDisks, /*ForCreate*/ 1);
  if (Selection != SELECT_SUCCESS) {
    ConsolePrint("ERROR: %s\n", gSelectionMessages[Selection < SELECTION_MESSAGE_COUNT ? Selection : 1]);
    return 1;
  }
  BOOLEAN Yes = 0;
  if (ConfirmSpares(Run, ListedDisks, &Yes) != 0 || !Yes) {
    return 1;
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
    if (DiskStepFailed(Run, MarkSpare(Run->Controller, FindDiskSlot(Run, ListedDisks[Slot])))) {
      return 1;
    }
  }
  if (!Quiet) {
    ConsolePrint("Completed\n");
  }
  return 0;
}

UINT16 MarkSparesCommand(RUN_CONTEXT* Run) {
  UINT32* ListedDisks = static_cast<UINT32*>(AllocateMemory(LISTED_DISK_COUNT * sizeof(UINT32)));
  if (ListedDisks == nullptr) {
    ConsolePrint("ERROR: Failed to allocate memory for RaidConfig structure\n");
    return 1;
  }
  UINT16 Result = MarkListedSpares(Run, ListedDisks);
  FreeMemory(ListedDisks);
  return Result;
}
