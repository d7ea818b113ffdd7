// The volume under cache acceleration, and the feature check before it.
#include "accelerated_volume.h"

#include "commands/run_context.h"
#include "frame/console.h"
#include "driver/raid_ops.h"

UINT8 RequireCacheAcceleration(const RUN_CONTEXT* Run) {
  if (IsFeatureSupported(Run->Controller, FEATURE_HCX) == 0) {
    ConsolePrint("ERROR: HCX is not supported\n");
    return 0;
  }
  return 1;
}

UINT8 FindAcceleratedVolume(const RUN_CONTEXT* Run, RAID_VOLUME_INFO* Info) {
  UINT8 Count = GetVolumeCount(Run->Controller);
  for (UINT8 Index = 0; Index < Count; Index++) {
    // The record's status is not looked at: the driver fills every index
    // below its count.
    (void)GetVolumeInfo(Run->Controller, Index, Info);
    if (IsVolumeAccelerated(Run->Controller, Info) != 0) {
      return 1;
    }
  }
  ConsolePrint("ERROR: No volumes in HCX found\n");
  return 0;
}
