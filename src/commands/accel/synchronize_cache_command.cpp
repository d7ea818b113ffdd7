// /SD: write the cache of the accelerated volume back, step by step, showing
// the progress in percent on one line rewritten in place.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "accel_commands.h"
#include "accelerated_volume.h"

#define CACHE_STATE_DISABLED_DISK 10
#define CACHE_STATE_DISABLED_VOLUME 11
#define CACHE_SYNC_STEP 512u
#define PERCENT_NONE_PRINTED 0xFFFFFFFFu

// The reason a volume cannot or need not be synchronised, or null.
static const CHAR8* SyncRefusal(const RAID_VOLUME_INFO* Volume) {
  if (Volume->CacheDirty == 0) {
    return "ERROR: No data to synchronize, Disk/Volume is In Sync";
  }
  if ((Volume->VolumeFlags & VOLUME_FLAG_LOCKED) != 0) {
    return "ERROR: Can't synchronize a Locked Volume";
  }
  if (Volume->MapState == VOLUME_MAP_STATE_FAILED) {
    return "ERROR: Can't sychronize a Failed Volume";
  }
  if (Volume->CacheState == CACHE_STATE_DISABLED_DISK || Volume->CacheState == CACHE_STATE_DISABLED_VOLUME) {
    return "ERROR: Can't sychronize a Disabled Disk/Volume";
  }
  return nullptr;
}

// Runs every step below the driver's length and returns 1 when any failed.
// The offset is kept in 64 bits: a length close to 4 GiB would otherwise
// wrap the offset back to 0 and never end; the percentage is computed in 64
// bits too, so it stays between 0 and 99 for any length.
static UINT8 RunSyncSteps(const RUN_CONTEXT* Run, UINT32 Length, BOOLEAN Quiet) {
  UINT8 Failed = 0;
  UINT32 LastPrinted = PERCENT_NONE_PRINTED;
  for (UINT64 Offset = 0; Offset < Length; Offset += CACHE_SYNC_STEP) {
    UINT32 Percent = static_cast<UINT32>(Offset * 100 / Length);
    if (SyncCacheBlocks(Run->Controller, static_cast<UINT32>(Offset)) != 0) {
      Failed = 1;
    }
    if (Percent != LastPrinted) {
      if (!Quiet) {
        ConsolePrint("Synchronization %ld%% Complete\r", Percent);
      }
      LastPrinted = Percent;
    }
  }
  return Failed;
}

// The write-back needs every one of its operations: an empty slot would
// answer a made-up length (28), a failed step, or nothing at all, and the
// cache would be reported written back when it was not.
static UINT8 RequireSyncOperations(const RUN_CONTEXT* Run) {
  return RequireOperation(Run, RAID_SLOT_OF(PrepareCacheSync), "PrepareCacheSync") &&
         RequireOperation(Run, RAID_SLOT_OF(GetCacheSyncLength), "GetCacheSyncLength") &&
         RequireOperation(Run, RAID_SLOT_OF(SyncCacheBlocks), "SyncCacheBlocks") &&
         RequireOperation(Run, RAID_SLOT_OF(FinishCacheSync), "FinishCacheSync");
}

UINT16 SynchronizeCacheCommand(RUN_CONTEXT* Run) {
  if (RequireCacheAcceleration(Run) == 0) {
    return 1;
  }
  RAID_VOLUME_INFO Volume;
  if (FindAcceleratedVolume(Run, &Volume) == 0) {
    return 1;
  }
  const CHAR8* Refusal = SyncRefusal(&Volume);
  if (Refusal != nullptr) {
    ConsolePrint("%s\n", Refusal);
    return 1;
  }
  // Before the question: a yes that cannot be carried out is not asked for.
  if (!RequireSyncOperations(Run)) {
    return 1;
  }
  if (IsOptionGiven(&Run->Options, OPTION_Y) == 0 && IsOptionGiven(&Run->Options, OPTION_Q) == 0) {
    ConsolePrint(
        "WARNING: Synchronizing the data may take several minutes. Are you sure you want to continue? (y/n)");
    if (!ConfirmYesNo()) {
      return 1;
    }
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  (void)PrepareCacheSync(Run->Controller, 1);  // its status is not looked at
  UINT8 Failed = RunSyncSteps(Run, GetCacheSyncLength(Run->Controller), Quiet);
  if (!Quiet) {
    ConsolePrint("\n");
  }
  if (Failed != 0) {
    // A warning: shown under /Q too.
    ConsolePrint("WARNING: Synchronization completed with errors.\n");
    return 1;
  }
  FinishCacheSync(Run->Controller, &Volume.AccelRef);
  if (!Quiet) {
    ConsolePrint("Synchronization completed successfully.\n");
  }
  return 0;
}
