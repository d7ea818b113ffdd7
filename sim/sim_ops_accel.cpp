// Cache acceleration (a volume and the cache volume on solid-state disks
// that speeds it up), its synchronization, and recovery volumes.
#include "sim_ops.h"

// A cache volume holds at least this much (16 GB).
#define SIM_MIN_CACHE_BLOCKS (16ull * 1024 * 2048)

static SIM_MODEL* SimModel(UINT8 Instance) { return &gSimWorking[Instance]; }

static BOOLEAN SimVolumeOnSsdOnly(const SIM_MODEL* Model, UINT8 Volume) {
  UINT32 Mask = Model->Arrays[Model->Volumes[Volume].Record.Array].DiskMask;
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Mask >> S) & 1) && !Model->Disks[S].Record.IsSsd) {
      return 0;
    }
  }
  return 1;
}

// The accelerated volume of the pair a volume belongs to, or SIM_NONE.
static UINT8 SimAcceleratedOf(const SIM_MODEL* Model, UINT8 Volume) {
  if (Volume == SIM_NONE) {
    return SIM_NONE;
  }
  return Model->Volumes[Volume].CacheVolume != SIM_NONE ? Volume : SimCacheOwner(Model, Volume);
}

static UINT8 SimFirstAccelerated(const SIM_MODEL* Model) {
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].CacheVolume != SIM_NONE) {
      return V;
    }
  }
  return SIM_NONE;
}

// The caller names a volume by the AccelRef byte of its copy of the record.
static UINT8 SimVolumeOfAccelRef(UINT8 Instance, const UINT8* AccelRef) {
  if (AccelRef == nullptr) {
    return SIM_NONE;
  }
  const UINT8* Start = AccelRef - offsetof(RAID_VOLUME_INFO, AccelRef);
  return SimFindVolumeOfRecord(Instance, reinterpret_cast<const RAID_VOLUME_INFO*>(Start));
}

UINT32 SimOpAccelerateVolume(UINT8 Instance, const CHAR8* VolumeName, const CHAR8* CacheVolumeName, UINT8 Mode) {
  SIM_MODEL* Model = SimModel(Instance);
  if (((gSimConfig.Instances[Instance].Features >> 7) & 1) == 0) {
    return SIM_STATUS_NOT_SUPPORTED;
  }
  if (Mode != SIM_CACHE_ENHANCED && Mode != SIM_CACHE_MAXIMIZED) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  UINT8 Volume = SimFindVolumeByName(Instance, VolumeName);
  UINT8 Cache = SimFindVolumeByName(Instance, CacheVolumeName);
  if (Volume == SIM_NONE || Cache == SIM_NONE) {
    return SIM_STATUS_VOLUME_NOT_FOUND;
  }
  if (SimCacheOwner(Model, Cache) != SIM_NONE) {
    return SIM_STATUS_CACHE_IN_USE;
  }
  if (SimFirstAccelerated(Model) != SIM_NONE) {
    return SIM_STATUS_ALREADY_ACCELERATED;
  }
  const SIM_VOLUME* CacheVolume = &Model->Volumes[Cache];
  UINT32 CacheLevel = CacheVolume->Level;
  if (Cache == Volume || !SimVolumeOnSsdOnly(Model, Cache) || CacheVolume->Record.MapState == SIM_MAP_FAILED ||
      (CacheLevel != RAID_LEVEL_0 && CacheLevel != RAID_LEVEL_1 && CacheLevel != RAID_LEVEL_SDR0)) {
    return SIM_STATUS_CACHE_UNSUITABLE;
  }
  const SIM_VOLUME* Target = &Model->Volumes[Volume];
  if (SimVolumeOnSsdOnly(Model, Volume) || Target->Level == RAID_LEVEL_QMV || Target->Record.MapState == SIM_MAP_FAILED ||
      (Target->Record.VolumeFlags & VOLUME_FLAG_LOCKED) != 0) {
    return SIM_STATUS_VOLUME_UNSUITABLE;
  }
  if (CacheVolume->Record.TotalBlocks < SIM_MIN_CACHE_BLOCKS) {
    return SIM_STATUS_CACHE_SIZE;
  }
  Model->Volumes[Volume].CacheVolume = Cache;
  Model->Volumes[Volume].CacheMode = Mode;
  Model->Volumes[Volume].Dirty = 0;
  Model->Volumes[Volume].Given &= ~(SIM_VOLUME_GIVEN_CACHE_MODE_CODE | SIM_VOLUME_GIVEN_CACHE_DETAIL_CODE |
                                     SIM_VOLUME_GIVEN_CACHE_DIRTY | SIM_VOLUME_GIVEN_CACHE_STATE);
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}

// A cache volume is internal to the acceleration, like member volumes.
UINT8 SimOpIsHiddenVolume(UINT8 Instance, const RAID_VOLUME_INFO* Info) {
  if (Info == nullptr) {
    return 0;
  }
  UINT8 Volume = SimFindVolumeOfRecord(Instance, Info);
  if (SimIsMemberName(Info->Name)) {
    return 1;
  }
  return Volume != SIM_NONE &&
         (SimModel(Instance)->Volumes[Volume].Hidden || SimCacheOwner(SimModel(Instance), Volume) != SIM_NONE);
}

// The disks of a cache volume's array are cache disks. A captured driver's
// answer is recorded by the disk's id, since the call names a disk by its
// record.
UINT8 SimOpIsCacheDisk(UINT8 Instance, const RAID_DISK_INFO* Info) {
  const SIM_MODEL* Model = SimModel(Instance);
  if (Info == nullptr) {
    return 0;
  }
  const UINT32 Asked[SIM_ANSWER_ARGS] = {Info->DeviceId, 0, 0};
  UINT64 Recorded;
  if (SimFindAnswer(Instance, static_cast<UINT8>(RAID_SLOT_OF(IsCacheDisk)), Asked, &Recorded)) {
    return static_cast<UINT8>(Recorded);
  }
  UINT8 Slot = SimFindDiskById(Instance, Info->DeviceId);
  if (Slot == SIM_NONE) {
    return 0;
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    UINT8 Cache = Model->Volumes[V].CacheVolume;
    if (Cache != SIM_NONE && ((Model->Arrays[Model->Volumes[Cache].Record.Array].DiskMask >> Slot) & 1)) {
      return 1;
    }
  }
  return 0;
}

// Both volumes of a pair are in acceleration.
UINT8 SimOpIsVolumeAccelerated(UINT8 Instance, const RAID_VOLUME_INFO* Info) {
  UINT8 Volume = SimFindVolumeOfRecord(Instance, Info);
  return Volume != SIM_NONE && SimInAcceleration(SimModel(Instance), Volume);
}

// Ends the acceleration of the pair. A single-disk RAID 0 volume of the
// pair exists only for the acceleration and goes with it; MetadataRemoved
// then says so.
UINT32 SimOpRemoveAcceleration(UINT8 Instance, UINT8* AccelRef, UINT8* MetadataRemoved) {
  SIM_MODEL* Model = SimModel(Instance);
  UINT8 Volume = SimAcceleratedOf(Model, SimVolumeOfAccelRef(Instance, AccelRef));
  if (AccelRef == nullptr) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  if (Volume == SIM_NONE) {
    return SIM_STATUS_NOT_ACCELERATED;
  }
  UINT8 Cache = Model->Volumes[Volume].CacheVolume;
  Model->Volumes[Volume].CacheVolume = SIM_NONE;
  Model->Volumes[Volume].Dirty = 0;
  Model->SyncActive = 0;
  UINT8 Removed = 0;
  // The higher index first, so the other one keeps its index.
  UINT8 Pair[2] = {Volume > Cache ? Volume : Cache, Volume > Cache ? Cache : Volume};
  for (UINT8 Each : Pair) {
    if (Model->Volumes[Each].Level == RAID_LEVEL_SDR0) {
      SimRemoveVolume(Instance, Each);
      Removed = 1;
    }
  }
  if (Removed && MetadataRemoved != nullptr) {
    *MetadataRemoved = 1;
  }
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}

UINT32 SimOpPrepareCacheSync(UINT8 Instance, UINT8 Flag) {
  SIM_MODEL* Model = SimModel(Instance);
  if (SimFirstAccelerated(Model) == SIM_NONE) {
    return SIM_STATUS_NOT_ACCELERATED;
  }
  Model->SyncActive = 1;
  Model->SyncFailed = 0;
  return SIM_STATUS_OK;
}

// One step of writing the cache back; the offsets a scenario lists fail.
UINT16 SimOpSyncCacheBlocks(UINT8 Instance, UINT32 Offset) {
  SIM_MODEL* Model = SimModel(Instance);
  const SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Instance];
  if (!Model->SyncActive) {
    return SIM_STATUS_NOT_ACCELERATED;
  }
  for (UINT8 I = 0; I < Config->SyncFailCount; I++) {
    if (Config->SyncFail[I] == Offset) {
      Model->SyncFailed = 1;
      return 1;
    }
  }
  return 0;
}

// The flush is done: the cache holds nothing more to write back.
UINT8 SimOpFinishCacheSync(UINT8 Instance, UINT8* AccelRef) {
  SIM_MODEL* Model = SimModel(Instance);
  UINT8 Volume = SimAcceleratedOf(Model, SimVolumeOfAccelRef(Instance, AccelRef));
  if (Volume == SIM_NONE || !Model->SyncActive || Model->SyncFailed) {
    return 0;
  }
  Model->Volumes[Volume].Dirty = 0;
  Model->SyncActive = 0;
  SimRefresh(Instance);
  return 1;
}

UINT32 SimOpGetCacheSyncLength(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) {
  const SIM_MODEL* Model = SimModel(Instance);
  const SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Instance];
  if (Config->SyncLengthGiven) {
    return Config->SyncLength;
  }
  UINT8 Volume = SimFirstAccelerated(Model);
  return Volume != SIM_NONE && Model->Volumes[Volume].Dirty ? 4096 : 0;
}

// Action 3 enables only the master disk, 2 only the recovery disk; a volume
// already in that mode, failed, or missing that disk cannot switch.
UINT8 SimOpIsRecoveryActionValid(UINT8 Instance, UINT8 VolumeIndex, UINT8 Action) {
  const SIM_MODEL* Model = SimModel(Instance);
  if (VolumeIndex >= Model->VolumeCount ||
      (Action != SIM_RECOVERY_MASTER_ONLY && Action != SIM_RECOVERY_RECOVERY_ONLY)) {
    return 0;
  }
  const SIM_VOLUME* Volume = &Model->Volumes[VolumeIndex];
  UINT8 Disk = Action == SIM_RECOVERY_MASTER_ONLY ? Volume->Master : Volume->Recovery;
  UINT32 Members = Model->Arrays[Volume->Record.Array].DiskMask;
  return Volume->Level == RAID_LEVEL_QMV && Volume->RecoveryMode != Action &&
         Volume->Record.MapState != SIM_MAP_FAILED && Disk != SIM_NONE && ((Members >> Disk) & 1) != 0;
}

UINT32 SimOpEnableRecoveryDisk(UINT8 Instance, UINT8 VolumeIndex, UINT8 Action) {
  if (!SimOpIsRecoveryActionValid(Instance, VolumeIndex, Action)) {
    return SIM_STATUS_INVALID_RECOVERY;
  }
  SIM_VOLUME* Volume = &SimModel(Instance)->Volumes[VolumeIndex];
  Volume->RecoveryMode = Action;
  Volume->Given &= ~SIM_VOLUME_GIVEN_STATE_CODE;
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}
