// The fields the model derives for its records, and the questions about the
// model that several operations ask. Decisions read the records as the tool
// sees them, so a field a scenario gives directly acts on them too.
#include "sim_model.h"

// The first array whose mask has the slot's bit, or SIM_NONE. With masks 0x3 and 0xC, slot 2
// belongs to array 1.
static UINT8 SimArrayOfDisk(const SIM_MODEL* Model, UINT8 Slot) {
  for (UINT8 A = 0; A < Model->ArrayCount; A++) {
    if ((Model->Arrays[A].DiskMask >> Slot) & 1) {
      return A;
    }
  }
  return SIM_NONE;
}

static BOOLEAN SimArrayHasBootableVolume(const SIM_MODEL* Model, UINT8 Array) {
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array == Array && Model->Volumes[V].Record.Bootable != 0) {
      return 1;
    }
  }
  return 0;
}

// A set bit in Given means the scenario fixed the field, so the derived value is dropped. This
// serves the 32-bit fields; fields of other widths make the same test in place.
static VOID SimSetDerived(UINT32 Given, UINT32 Bit, UINT32* Field, UINT32 Value) {
  if ((Given & Bit) == 0) {
    *Field = Value;
  }
}

// Works out the values in locals first and stores them at the end, where Given is honoured. An
// empty slot comes before array membership, then the Quenta pair, then spare, then foreign
// metadata; what is left is a free disk, whose values the locals start with.
static VOID SimRefreshDisk(SIM_MODEL* Model, UINT8 Slot) {
  SIM_DISK* Disk = &Model->Disks[Slot];
  RAID_DISK_INFO* Record = &Disk->Record;
  UINT8 Array = SimArrayOfDisk(Model, Slot);
  BOOLEAN InQuenta = Model->Quenta.Present && (Model->Quenta.Fast == Slot || Model->Quenta.Slow == Slot);
  UINT32 State = DETECTED_DISK | USABLE_DISK;
  UINT32 Code = SIM_CODE_DISK_FREE;
  UINT32 Membership = DISK_MEMBERSHIP_FREE;
  UINT8 Metadata = 0;
  UINT64 Free = Record->TotalBlks;

  if (!Disk->Present) {
    // An empty slot reports nothing of a disk; only given fields remain.
    SimCopyText(Record->SerialNo, sizeof(Record->SerialNo), "");
    SimCopyText(Record->ModelNo, sizeof(Record->ModelNo), "");
    Record->TotalBlks = 0;
    Record->DeviceId = DEVICE_ID_NONE;
    Record->Attributes = 0;
    Record->IsSsd = 0;
    // A mask or the Quenta pair may still name this slot, but without a disk it reports no array.
    Array = SIM_NONE;
    State = 0;
    Code = SIM_CODE_DISK_EMPTY;
    Membership = 0;
    // Needed although TotalBlks is now 0, because Free took its value before the record was
    // cleared.
    Free = 0;
  } else if (Array != SIM_NONE) {
    UINT64 Used = SimArrayUsedBlocks(Model, Array);
    // The blocks are unsigned, so an array that uses more than the disk holds must give 0 and not
    // wrap. A disk of 1000 blocks with 400 used has 600 free; with 1200 used it has 0.
    Free = Record->TotalBlks > Used ? Record->TotalBlks - Used : 0;
    State |= CLAIMED_DISK | CONFIGURED_DISK | CONFIG_ON_DISK;
    if (SimArrayHasBootableVolume(Model, Array)) {
      State |= BOOTABLE_DISK;
    }
    Code = SIM_CODE_DISK_MEMBER;
    Membership = DISK_MEMBERSHIP_MEMBER;
    Metadata = 0x01;
  } else if (InQuenta) {
    Free = 0;
    State |= CLAIMED_DISK | CONFIG_ON_DISK;
    Code = SIM_CODE_DISK_CONCATENATED;
    Membership = 0;
    Metadata = 0x01;
  } else {
    State |= PASSTHRU_DISK;
    // A spare that also has foreign metadata reports itself as a spare.
    if (Disk->Spare) {
      State |= SPARE_DISK | CONFIG_ON_DISK;
      Code = SIM_CODE_DISK_SPARE;
      Metadata = 0x01;
    } else if (Disk->ForeignMetadata) {
      State |= CONFIG_ON_DISK;
      Code = SIM_CODE_DISK_FOREIGN;
      Metadata = 0x02;
    }
  }
  // These conditions lie on top of the role found above, and the later one wins the code: a failed
  // disk with a triggered SMART event reports SIM_CODE_DISK_FAILED but keeps the event's state
  // bit. Failure takes away USABLE_DISK and leaves the role's bits, so a failed member is still
  // claimed.
  if (Disk->Present) {
    if (Disk->Smart != SIM_SMART_NONE) {
      State |= DISK_SMART_EVENT_SUPPORTED;
    }
    if (Disk->Smart == SIM_SMART_TRIGGERED) {
      State |= DISK_SMART_EVENT_TRIGGERED;
      Code = SIM_CODE_DISK_SMART;
    }
    if (Disk->Failed) {
      State = (State & ~USABLE_DISK) | FAILED_DISK;
      Code = SIM_CODE_DISK_FAILED;
    }
  }

  if ((Disk->Given & SIM_DISK_GIVEN_FREE_BLOCKS) == 0) {
    Record->FreeBlks = Free;
  }
  if ((Disk->Given & SIM_DISK_GIVEN_ARRAY) == 0) {
    Record->Array = Array;
  }
  if ((Disk->Given & SIM_DISK_GIVEN_METADATA) == 0) {
    Record->MetadataFlags = Metadata;
  }
  SimSetDerived(Disk->Given, SIM_DISK_GIVEN_STATE, &Record->State, State);
  SimSetDerived(Disk->Given, SIM_DISK_GIVEN_STATE_CODE, &Record->StateCode, Code);
  SimSetDerived(Disk->Given, SIM_DISK_GIVEN_MEMBERSHIP, &Record->Membership, Membership);
}

static VOID SimRefreshArray(SIM_MODEL* Model, UINT8 Index) {
  SIM_ARRAY* Array = &Model->Arrays[Index];
  RAID_ARRAY_INFO* Record = &Array->Record;
  // Counts only the disks in the mask; members that are gone are counted in Missing and add
  // nothing to the sizes below.
  UINT8 Present = SimCountBits(Array->DiskMask);
  UINT64 Used = SimArrayUsedBlocks(Model, Index);
  UINT64 Free = Array->DiskBlocks > Used ? Array->DiskBlocks - Used : 0;
  UINT8 Volumes = 0;
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array == Index) {
      Volumes++;
    }
  }
  if ((Array->Given & SIM_ARRAY_GIVEN_NUM_DISKS) == 0) {
    Record->NumDisks = Present;
  }
  if ((Array->Given & SIM_ARRAY_GIVEN_RAID_DEVS) == 0) {
    Record->RAIDDevs = Volumes;
  }
  // Free is the room on one disk, so it is multiplied by the disks present. With 1000 blocks on
  // each of 3 disks and 400 used, the array reports 1800 free blocks and 3000 in total, converted
  // to MB. This is raw space, before any mirror or parity is taken off.
  SimSetDerived(Array->Given, SIM_ARRAY_GIVEN_FREE_MB, &Record->FreeMB, SimBlocksToMB(Free * Present));
  SimSetDerived(Array->Given, SIM_ARRAY_GIVEN_TOTAL_MB, &Record->TotalMB,
                SimBlocksToMB(Array->DiskBlocks * Present));
  // Only Missing makes an array degraded; a failed disk that is still in the mask does not change
  // this state.
  SimSetDerived(Array->Given, SIM_ARRAY_GIVEN_STATE, &Record->State,
                Array->Missing != 0 ? SIM_ARRAY_DEGRADED : SIM_ARRAY_NORMAL);
}

static UINT32 SimLevelCode(UINT32 Level) {
  switch (Level) {
    case RAID_LEVEL_0:
      return SIM_CODE_LEVEL_RAID0;
    case RAID_LEVEL_1:
      return SIM_CODE_LEVEL_RAID1;
    case RAID_LEVEL_5:
      return SIM_CODE_LEVEL_RAID5;
    case RAID_LEVEL_10:
      return SIM_CODE_LEVEL_RAID10;
    case RAID_LEVEL_QMV:
      return SIM_CODE_LEVEL_QMV;
    case RAID_LEVEL_SDR0:
      return SIM_CODE_LEVEL_SDR0;
    default:
      return SIM_CODE_LEVEL_UNKNOWN;
  }
}

// The first match wins, so the order is the priority: a degraded volume that is also locked
// reports degraded. The map state and flags are read from the record, the level and recovery mode
// from the model.
static UINT32 SimVolumeStateCode(const SIM_VOLUME* Volume) {
  if (Volume->Record.MapState == SIM_MAP_FAILED) {
    return SIM_CODE_VOLUME_FAILED;
  }
  if (Volume->Record.MapState == SIM_MAP_DEGRADED) {
    return SIM_CODE_VOLUME_DEGRADED;
  }
  if ((Volume->Record.VolumeFlags & VOLUME_FLAG_LOCKED) != 0) {
    return SIM_CODE_VOLUME_LOCKED;
  }
  if (Volume->Level == RAID_LEVEL_QMV && Volume->RecoveryMode == SIM_RECOVERY_MASTER_ONLY) {
    return SIM_CODE_VOLUME_MASTER_ONLY;
  }
  if (Volume->Level == RAID_LEVEL_QMV && Volume->RecoveryMode == SIM_RECOVERY_RECOVERY_ONLY) {
    return SIM_CODE_VOLUME_RECOVERY_ONLY;
  }
  return SIM_CODE_VOLUME_NORMAL;
}

// Sees only disks whose bit is in the mask, so callers that need a whole array must test Missing
// as well.
static BOOLEAN SimArrayHasFailedDisk(const SIM_MODEL* Model, UINT8 Array) {
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Model->Arrays[Array].DiskMask >> S) & 1) && Model->Disks[S].Failed) {
      return 1;
    }
  }
  return 0;
}

static VOID SimRefreshVolume(SIM_MODEL* Model, UINT8 Index) {
  SIM_VOLUME* Volume = &Model->Volumes[Index];
  RAID_VOLUME_INFO* Record = &Volume->Record;
  // Record->Array must be the index of an existing array; it is not checked here.
  const SIM_ARRAY* Array = &Model->Arrays[Record->Array];
  // The index of the accelerated volume of the pair, whichever of the two is being refreshed. If
  // volume 0 has CacheVolume 1, both 0 and 1 give 0, so both records show the same mode, detail
  // and dirty flag.
  UINT8 Accelerated = Volume->CacheVolume != SIM_NONE ? Index : SimCacheOwner(Model, Index);
  UINT8 Mirrored = Volume->Level == RAID_LEVEL_1 || Volume->Level == RAID_LEVEL_10 || Volume->Level == RAID_LEVEL_QMV;
  UINT32 Mode = SIM_CODE_CACHE_OFF;
  UINT32 Detail = SIM_CODE_DETAIL_NONE;
  UINT8 CacheState = 0;
  UINT8 Dirty = 0;

  if (Accelerated != SIM_NONE) {
    const SIM_VOLUME* Owner = &Model->Volumes[Accelerated];
    const SIM_VOLUME* Cache = &Model->Volumes[Owner->CacheVolume];
    Mode = Owner->CacheMode == SIM_CACHE_ENHANCED ? SIM_CODE_CACHE_ENHANCED : SIM_CODE_CACHE_MAXIMIZED;
    Detail = Owner->Dirty ? SIM_CODE_DETAIL_DIRTY : SIM_CODE_DETAIL_CLEAN;
    Dirty = Owner->Dirty;
    // 11: a volume of the pair failed; 10: a disk of the pair failed.
    if (Owner->Record.MapState == SIM_MAP_FAILED || Cache->Record.MapState == SIM_MAP_FAILED) {
      // A failed volume outranks a failed disk, and with neither the state stays 0. Both members
      // are looked at, so trouble on the cache side also shows on the accelerated volume.
      CacheState = 11;
    } else if (SimArrayHasFailedDisk(Model, Owner->Record.Array) || SimArrayHasFailedDisk(Model, Cache->Record.Array)) {
      CacheState = 10;
    }
  }
  if ((Volume->Given & SIM_VOLUME_GIVEN_TOTAL_BLOCKS) == 0) {
    // DiskBlocks is the volume's share of one disk, so the size is that share times the number of
    // disks that hold data at this level.
    Record->TotalBlocks = Volume->DiskBlocks * SimDataDisks(Volume->Level, SimArrayDiskCount(Array));
  }
  if ((Volume->Given & SIM_VOLUME_GIVEN_MEMBER_DISKS) == 0) {
    Record->MemberDisks = SimCountBits(Array->DiskMask);
  }
  if ((Volume->Given & SIM_VOLUME_GIVEN_DOMAINS) == 0) {
    // RAID 1, RAID 10 and recovery volumes report 2, the other levels 1.
    Record->DomainsMirrors = Mirrored ? 2 : 1;
  }
  if ((Volume->Given & SIM_VOLUME_GIVEN_CACHE_STATE) == 0) {
    Record->CacheState = CacheState;
  }
  if ((Volume->Given & SIM_VOLUME_GIVEN_CACHE_DIRTY) == 0) {
    Record->CacheDirty = Dirty;
  }
  SimSetDerived(Volume->Given, SIM_VOLUME_GIVEN_RAID_LEVEL, &Record->RaidLevel, Volume->Level);
  // The code comes from the volume's own level and record, so a RaidLevel given in the scenario
  // does not alter it.
  SimSetDerived(Volume->Given, SIM_VOLUME_GIVEN_STATE_CODE, &Record->StateCode, SimVolumeStateCode(Volume));
  SimSetDerived(Volume->Given, SIM_VOLUME_GIVEN_LEVEL_CODE, &Record->RaidLevelCode, SimLevelCode(Volume->Level));
  SimSetDerived(Volume->Given, SIM_VOLUME_GIVEN_CACHE_MODE_CODE, &Record->CacheModeCode, Mode);
  SimSetDerived(Volume->Given, SIM_VOLUME_GIVEN_CACHE_DETAIL_CODE, &Record->CacheDetailCode, Detail);
}

static VOID SimRefreshQuenta(SIM_MODEL* Model) {
  SIM_QUENTA* Quenta = &Model->Quenta;
  // Fast and Slow are used as disk indexes only while the pair is present.
  if (Quenta->Present && (Quenta->Given & SIM_QUENTA_GIVEN_TOTAL_BLOCKS) == 0) {
    Quenta->Record.TotalBlocks =
        Model->Disks[Quenta->Fast].Record.TotalBlks + Model->Disks[Quenta->Slow].Record.TotalBlks;
  }
}

// Brings every derived field of the working model up to date; called after
// a scenario is read and after every change.
VOID SimRefresh(UINT8 Instance) {
  SIM_MODEL* Model = &gSimWorking[Instance];
  // Every slot is visited, not just those in use, because an empty one has its record cleared.
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    SimRefreshDisk(Model, S);
  }
  for (UINT8 A = 0; A < Model->ArrayCount; A++) {
    SimRefreshArray(Model, A);
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    SimRefreshVolume(Model, V);
  }
  // Runs after the disks, since it adds up their TotalBlks and an empty slot's size is set to 0
  // only there.
  SimRefreshQuenta(Model);
}

// A disk that may form a new array: present, in no array, not a spare, not
// failed, no SMART event, no metadata, not kept out by its attributes.
BOOLEAN SimIsFreeDisk(const SIM_DISK* Disk) {
  // Reads the finished record and not flags such as Spare, so a scenario that gives a State with
  // SPARE_DISK keeps the disk out. The record must have been refreshed since the last change.
  const RAID_DISK_INFO* Record = &Disk->Record;
  return Disk->Present && Record->DeviceId != DEVICE_ID_NONE && Record->Membership == DISK_MEMBERSHIP_FREE &&
         (Record->State & (SPARE_DISK | FAILED_DISK | OFFLINE_DISK | DISK_SMART_EVENT_TRIGGERED)) == 0 &&
         (Record->Attributes & (DISK_ATTR_NOT_SELECTABLE_A | DISK_ATTR_NOT_SELECTABLE_B)) == 0 &&
         (Record->MetadataFlags & DISK_METADATA_MASK) == 0;
}

// An array can take one more volume of the level when the level suits its
// disk count, it is whole, holds no recovery volume and has room for a
// volume of at least the smallest size.
BOOLEAN SimArrayIsUsable(UINT8 Instance, UINT8 Index, UINT32 Level) {
  const SIM_MODEL* Model = &gSimWorking[Instance];
  if (Index >= Model->ArrayCount || Model->VolumeCount >= SIM_MAX_VOLUMES || Level == RAID_LEVEL_QMV ||
      !SimLevelSupported(Instance, Level)) {
    return 0;
  }
  const SIM_ARRAY* Array = &Model->Arrays[Index];
  // Missing and failed members are separate tests because a missing disk has no bit in the mask.
  // SimCheckDiskCount answers 0 when the count suits the level.
  if (Array->Missing != 0 || SimArrayHasFailedDisk(Model, Index) ||
      SimCheckDiskCount(Instance, SimArrayDiskCount(Array), Level) != 0) {
    return 0;
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array == Index && Model->Volumes[V].Level == RAID_LEVEL_QMV) {
      return 0;
    }
  }
  UINT64 Used = SimArrayUsedBlocks(Model, Index);
  UINT64 Free = Array->DiskBlocks > Used ? Array->DiskBlocks - Used : 0;
  UINT32 Largest = SimLargestVolumeMB(Level, SimArrayDiskCount(Array), Free);
  UINT32 Smallest = gSimConfig.Instances[Instance].MinVolumeMB;
  // The test against 0 matters when MinVolumeMB is 0: a full array would otherwise pass as 0 >= 0.
  return Largest != 0 && Largest >= Smallest;
}

UINT8 SimFindDiskById(UINT8 Instance, UINT32 DeviceId) {
  const SIM_MODEL* Model = &gSimWorking[Instance];
  for (UINT8 S = 0; S < gSimConfig.Instances[Instance].DiskSlots; S++) {
    // Present has to be tested too, because empty slots all carry DEVICE_ID_NONE and a search for
    // that value would find one of them.
    if (Model->Disks[S].Present && Model->Disks[S].Record.DeviceId == DeviceId) {
      return S;
    }
  }
  return SIM_NONE;
}

// Names are compared as the tool shows them: at most 16 characters, exact.
UINT8 SimFindVolumeByName(UINT8 Instance, const CHAR8* Name) {
  const SIM_MODEL* Model = &gSimWorking[Instance];
  // The limit is one more than a name may have, so a name of 17 characters shows as too long
  // instead of being cut to 16 and matching.
  UINTN Length = SimTextLength(Name, 17);
  if (Name == nullptr || Length > 16) {
    return SIM_NONE;
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    const CHAR8* Own = Model->Volumes[V].Record.Name;
    // Bounded at 16 because a name that fills the field may have no NUL.
    UINTN OwnLength = SimTextLength(Own, 16);
    UINTN I = 0;
    while (I < Length && I < OwnLength && Own[I] == Name[I]) {
      I++;
    }
    // Both ends must be reached together, or a prefix would match: "Data" stops at 4 of the 5
    // characters of "Data1" and is refused.
    if (I == Length && I == OwnLength) {
      return V;
    }
  }
  return SIM_NONE;
}

// The volume a caller's copy of a volume record describes: same name and
// target id.
UINT8 SimFindVolumeOfRecord(UINT8 Instance, const RAID_VOLUME_INFO* Info) {
  const SIM_MODEL* Model = &gSimWorking[Instance];
  if (Info == nullptr) {
    return SIM_NONE;
  }
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    const RAID_VOLUME_INFO* Own = &Model->Volumes[V].Record;
    BOOLEAN Same = Own->TargetId == Info->TargetId;
    // Compares the whole name field, including the bytes after a NUL, so the caller must pass a
    // true copy of the record and not one with the name filled in anew.
    for (UINTN I = 0; Same && I < sizeof(Own->Name); I++) {
      Same = Own->Name[I] == Info->Name[I];
    }
    if (Same) {
      return V;
    }
  }
  return SIM_NONE;
}

// Finds the volume that Volume serves as cache. Pass a real index: SIM_NONE would match the first
// volume that has no cache.
UINT8 SimCacheOwner(const SIM_MODEL* Model, UINT8 Volume) {
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].CacheVolume == Volume) {
      return V;
    }
  }
  return SIM_NONE;
}

// True for both sides of a pair: the volume that has a cache and the volume that is one.
BOOLEAN SimInAcceleration(const SIM_MODEL* Model, UINT8 Volume) {
  return Model->Volumes[Volume].CacheVolume != SIM_NONE || SimCacheOwner(Model, Volume) != SIM_NONE;
}

UINT8 SimLowestFreeTargetId(const SIM_MODEL* Model) {
  // Tries 0 to 0xFE, so 0xFF is not handed out. With the ids 0, 1 and 3 taken the result is 2; an
  // id freed by a removed volume is used again.
  for (UINT16 Id = 0; Id < 0xFF; Id++) {
    BOOLEAN Used = 0;
    for (UINT8 V = 0; V < Model->VolumeCount && !Used; V++) {
      Used = Model->Volumes[V].Record.TargetId == Id;
    }
    if (!Used) {
      return static_cast<UINT8>(Id);
    }
  }
  return SIM_NONE;
}
