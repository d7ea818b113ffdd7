// /D: deletes the volume of the given name, after a warning and a question.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "volume_commands.h"

// Volume names fill at most 16 bytes of the record, without a NUL when full.
#define VOLUME_NAME_LENGTH 16
#define NO_VOLUME 0xFF

UINT8 FindVolumeByName(const RUN_CONTEXT* Run, const CHAR8* Name) {
  UINT8 Count = GetVolumeCount(Run->Controller);
  for (UINT8 Volume = 0; Volume < Count; Volume++) {
    RAID_VOLUME_INFO Info = {};
    (void)GetVolumeInfo(Run->Controller, Volume, &Info);  // the driver fills every index below its count
    if (CompareText(Info.Name, Name, VOLUME_NAME_LENGTH) == 0) {
      return Volume;
    }
  }
  return NO_VOLUME;
}

// Striped volumes lose everything; a mirror keeps a copy on each disk unless
// the driver flags it otherwise.
static BOOLEAN ConfirmDeletion(const RUN_CONTEXT* Run, const CHAR8* Name, const RAID_VOLUME_INFO* Info) {
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return 1;
  }
  BOOLEAN Mirrored = Info->RaidLevel == RAID_LEVEL_1 || Info->RaidLevel == RAID_LEVEL_QMV;
  if (!Mirrored || (Info->VolumeFlags & VOLUME_FLAG_DATA_LOSS_WARNING) != 0) {
    ConsolePrint("WARNING: All data in the volume will be lost.\n");
  }
  ConsolePrint("Are you sure you want to delete volume \"%s\"? (y/n)", Name);
  return ConfirmYesNo();
}

UINT16 DeleteCommand(RUN_CONTEXT* Run) {
  CHAR8 Empty[1] = {'\0'};
  CHAR8* Name = Empty;
  if (GetOptionParams(&Run->Options, OPTION_D, 1, &Name) == 0) {
    return 1;
  }
  UINT8 Volume = FindVolumeByName(Run, Name);
  if (Volume == NO_VOLUME) {
    ConsolePrint("ERROR: Could not find volume \"%s\" to delete.\n", Name);
    return 1;
  }
  RAID_VOLUME_INFO Info = {};
  (void)GetVolumeInfo(Run->Controller, Volume, &Info);
  if (Info.RaidLevel == RAID_LEVEL_SDR0) {
    ConsolePrint("ERROR: Cannot delete single disk RAID 0 volumes - use \"/X\" instead\n");
    return 1;
  }
  if (!ConfirmDeletion(Run, Name, &Info)) {
    return 1;
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  if (!Quiet) {
    ConsolePrint("Deleting  Volume...");
  }
  if (CheckDriverStatus(Run, DeleteVolume(Run->Controller, Volume)) != 0) {
    return 1;
  }
  if (!Quiet) {
    ConsolePrint("Successfully deleted volume\n");
  }
  return 0;
}
