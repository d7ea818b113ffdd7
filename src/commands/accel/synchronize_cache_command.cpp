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

// Runs every step below the driver's length: RUN_FAILED when any failed.
// The offset is kept in 64 bits: a length close to 4 GiB would otherwise
// wrap the offset back to 0 and never end; the percentage is computed in 64
// bits too, so it stays between 0 and 99 for any length.
static RUN_RESULT RunSyncSteps(const RUN_CONTEXT* Run, UINT32 Length, BOOLEAN Quiet) {
  RUN_RESULT Result = RUN_DONE;
  UINT32 LastPrinted = PERCENT_NONE_PRINTED;
  for (UINT64 Offset = 0; Offset < Length; Offset += CACHE_SYNC_STEP) {
    UINT32 Percent = static_cast<UINT32>(Offset * 100 / Length);
    if (SyncCacheBlocks(Run->Controller, static_cast<UINT32>(Offset)) != 0) {
      Result = RUN_FAILED;
    }
    if (Percent != LastPrinted) {
      if (!Quiet) {
        ConsolePrint("Synchronization %ld%% Complete\r", Percent);
      }
      LastPrinted = Percent;
    }
  }
  return Result;
}

static RUN_RESULT SynchronizeCacheCommand(RUN_CONTEXT* Run) {
  if (RequireCacheAcceleration(Run) != RUN_DONE) {
    return RUN_REFUSED;
  }
  RAID_VOLUME_INFO Volume;
  if (FindAcceleratedVolume(Run, &Volume) != RUN_DONE) {
    return RUN_REFUSED;
  }
  const CHAR8* Refusal = SyncRefusal(&Volume);
  if (Refusal != nullptr) {
    ConsolePrint("%s\n", Refusal);
    return RUN_REFUSED;
  }
  // Before the question: a yes that cannot be carried out is not asked for.
  if (RequireNeededOperations(Run) != RUN_DONE) {
    return RUN_REFUSED;
  }
  if (IsOptionGiven(&Run->Options, OPTION_Y) == 0 && IsOptionGiven(&Run->Options, OPTION_Q) == 0) {
    ConsolePrint(
        "WARNING: Synchronizing the data may take several minutes. Are you sure you want to continue? (y/n)");
    if (!ConfirmYesNo()) {
      return RUN_REFUSED;
    }
  }
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  (void)PrepareCacheSync(Run->Controller, 1);  // its status is not looked at
  RUN_RESULT Steps = RunSyncSteps(Run, GetCacheSyncLength(Run->Controller), Quiet);
  if (!Quiet) {
    ConsolePrint("\n");
  }
  if (Steps != RUN_DONE) {
    // A warning: shown under /Q too.
    ConsolePrint("WARNING: Synchronization completed with errors.\n");
    return RUN_FAILED;
  }
  FinishCacheSync(Run->Controller, &Volume.AccelRef);
  if (!Quiet) {
    ConsolePrint("Synchronization completed successfully.\n");
  }
  return RUN_DONE;
}

// The write-back needs every one of its operations: an empty slot would
// answer a made-up length (28), a failed step, or nothing at all, and the
// cache would be reported written back when it was not.
static constexpr OPERATION_NEED kSyncNeeds[] = {
    {RAID_SLOT_OF(PrepareCacheSync), "PrepareCacheSync"},
    {RAID_SLOT_OF(GetCacheSyncLength), "GetCacheSyncLength"},
    {RAID_SLOT_OF(SyncCacheBlocks), "SyncCacheBlocks"},
    {RAID_SLOT_OF(FinishCacheSync), "FinishCacheSync"},
};

constexpr COMMAND_DESCRIPTOR kSynchronizeCacheCommand = {OPTION_SD, COMMIT_AFTER_SUCCESS, 0, 4, SynchronizeCacheCommand,
                                                         kSyncNeeds};
