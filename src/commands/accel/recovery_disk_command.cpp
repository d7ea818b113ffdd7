// /EM and /ER: switch the recovery volume to its master disk or to its
// recovery disk alone, which takes it to on-request updating.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"

#define FEATURE_RECOVERY_VOLUME 5u
#define RECOVERY_ACTION_MASTER 3
#define VOLUME_NAME_FIELD 16

// The index of the only recovery volume, or 0xFF when there is none or more
// than one.
static UINT8 FindRecoveryVolume(const RUN_CONTEXT* Run) {
  UINT8 Count = GetVolumeCount(Run->Controller);
  UINT8 Found = 0xFF;
  RAID_VOLUME_INFO Volume;
  for (UINT8 Index = 0; Index < Count; Index++) {
    (void)GetVolumeInfo(Run->Controller, Index, &Volume);  // filled for every index below the count
    if (Volume.RaidLevel == RAID_LEVEL_QMV) {
      if (Found != 0xFF) {
        return 0xFF;
      }
      Found = Index;
    }
  }
  return Found;
}

UINT16 EnableRecoveryDiskCommand(RUN_CONTEXT* Run, UINT8 Action) {
  if (IsFeatureSupported(Run->Controller, FEATURE_RECOVERY_VOLUME) == 0) {
    ConsolePrint("ERROR: QMV is not supported\n");
    return 1;
  }
  UINT8 Index = FindRecoveryVolume(Run);
  if (Index == 0xFF) {
    ConsolePrint("ERROR: No valid recovery volumes available.\n");
    return 1;
  }
  if (IsRecoveryActionValid(Run->Controller, Index, Action) == 0) {
    ConsolePrint("ERROR: Invalid Recovery Volume action.\n");
    return 1;
  }
  RAID_VOLUME_INFO Volume;
  (void)GetVolumeInfo(Run->Controller, Index, &Volume);
  // The name field holds up to 16 characters without a NUL.
  CHAR8 Name[VOLUME_NAME_FIELD + 1];
  for (UINT8 I = 0; I < VOLUME_NAME_FIELD; I++) {
    Name[I] = Volume.Name[I];
  }
  Name[VOLUME_NAME_FIELD] = 0;

  const CHAR8* Enabled = Action == RECOVERY_ACTION_MASTER ? "Master" : "Recovery";
  const CHAR8* Disabled = Action == RECOVERY_ACTION_MASTER ? "Recovery" : "Master";
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  if (!Quiet) {
    ConsolePrint("Enabling %s Disk on volume \"%s\"...\n", Enabled, Name);
  }
  if (EnableRecoveryDisk(Run->Controller, Index, Action) != 0) {
    ConsolePrint("ERROR: Unknown result when attempting to enable %s disk on \"%s\".\n", Enabled, Name);
    return 1;
  }
  if (!Quiet) {
    ConsolePrint("%s Disk enabled and %s Disk disabled.\nVolume \"%s\" is now in On-Request mode.\n", Enabled,
                 Disabled, Name);
  }
  return 0;
}
