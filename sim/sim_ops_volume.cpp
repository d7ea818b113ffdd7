// The operations that change volumes and disks: the disk selection, volume
// creation and deletion, disk reset and spares.
#include "sim_ops.h"

// Changes the volumes and disks of one instance's working model. Disks are marked by
// SimOpSetDiskSelection, and SimOpCreateVolume then builds on those marks or on an existing array,
// with both ways filling a SIM_PLACE so that the size and strip rules are shared. Deleting a
// volume, resetting a disk and marking a spare work on the model directly. The operations finish
// their checks before they first write to the model, so a refused request leaves it as it was.
// Those that change more than marks drop the overrides of the disks involved and call SimRefresh
// last.
static SIM_MODEL* SimModel(UINT8 Instance) { return &gSimWorking[Instance]; }

static BOOLEAN SimIsDiskSlot(UINT8 Instance, UINT8 Slot) {
  // The slot limit is tested first, so Disks is not indexed with a slot beyond the configured
  // ones.
  return Slot < gSimConfig.Instances[Instance].DiskSlots && SimModel(Instance)->Disks[Slot].Present;
}

// Marks a disk for the next CreateVolume. A disk is marked when it is free
// or a member of an array; clearing always succeeds on a present disk.
UINT32 SimOpSetDiskSelection(UINT8 Instance, UINT8 DiskIndex, UINT8 Selected, UINT8 Role) {
  if (!SimIsDiskSlot(Instance, DiskIndex)) {
    return SIM_STATUS_INVALID_DISK;
  }
  SIM_DISK* Disk = &SimModel(Instance)->Disks[DiskIndex];
  // Clearing comes before the role and availability tests, so a mark can still be removed from a
  // disk that has stopped being free. Role is ignored here.
  if (Selected == 0) {
    Disk->Selected = 0;
    Disk->Role = 0;
    return SIM_STATUS_OK;
  }
  // Role 1 marks the master and 2 the recovery disk, as SimPlaceOnSelection reads them; 0 is a
  // disk with neither part.
  if (Selected != 1 || Role > 2) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  // A marked array member is accepted here, but SimPlaceOnSelection refuses it, so it makes a
  // volume creation on the marked disks fail.
  if (!SimIsFreeDisk(Disk) && Disk->Record.Membership != DISK_MEMBERSHIP_MEMBER) {
    return SIM_STATUS_DISK_NOT_AVAILABLE;
  }
  Disk->Selected = 1;
  Disk->Role = Role;
  return SIM_STATUS_OK;
}

static UINT32 SimCheckVolumeName(UINT8 Instance, const CHAR8* Name) {
  // Looking at up to 17 characters is enough to tell a name of 16, which is allowed, from a longer
  // one.
  UINTN Length = SimTextLength(Name, 17);
  if (Name == nullptr || Length == 0 || Length > 16) {
    return SIM_STATUS_INVALID_NAME;
  }
  for (UINTN I = 0; I < Length; I++) {
    // Only printable ASCII passes. Bytes above 0x7F fail whether CHAR8 is signed or not: they are
    // then either below the blank or above the tilde. A double quote is refused because the
    // scenario text puts its texts between double quotes.
    if (Name[I] < ' ' || Name[I] > '~' || Name[I] == '"') {
      return SIM_STATUS_INVALID_NAME;
    }
  }
  return SimFindVolumeByName(Instance, Name) != SIM_NONE ? SIM_STATUS_NAME_IN_USE : SIM_STATUS_OK;
}

// What a new volume would go on: the disks, their count and the room on each.
struct SIM_PLACE {
  // Bit S stands for slot S.
  UINT32 DiskMask;
  UINT8 DiskCount;
  // In blocks: the size of the smallest marked disk, or what is still unused on each disk of an
  // existing array.
  UINT64 FreePerDisk;
  UINT8 AllSsd;
  // Master and Recovery are slot numbers. SimPlaceOnArray does not set them, so they keep the
  // SIM_NONE the caller put there.
  UINT8 Master;
  UINT8 Recovery;
};

// Collects the marked disks in one pass. DiskMask and DiskCount are added to and not set, so the
// caller must pass them as zero.
static UINT32 SimPlaceOnSelection(UINT8 Instance, UINT32 Level, SIM_PLACE* Place) {
  const SIM_MODEL* Model = SimModel(Instance);
  UINT8 Masters = 0;
  UINT8 Recoveries = 0;
  // Starts at the largest value so that the first disk replaces it. Marked disks of 1000 and 800
  // blocks end at 800, since each member gives the same share.
  Place->FreePerDisk = ~0ull;
  Place->AllSsd = 1;
  for (UINT8 S = 0; S < gSimConfig.Instances[Instance].DiskSlots; S++) {
    const SIM_DISK* Disk = &Model->Disks[S];
    if (!Disk->Present || !Disk->Selected) {
      continue;
    }
    if (!SimIsFreeDisk(Disk)) {
      return SIM_STATUS_DISK_NOT_AVAILABLE;
    }
    Place->DiskMask |= 1u << S;
    Place->DiskCount++;
    Place->AllSsd = Place->AllSsd && Disk->Record.IsSsd;
    if (Disk->Record.TotalBlks < Place->FreePerDisk) {
      Place->FreePerDisk = Disk->Record.TotalBlks;
    }
    // The slot alone would hide a second master, because the later one overwrites the earlier. The
    // counters let the QMV test below insist on exactly one of each.
    if (Disk->Role == 1) {
      Place->Master = S;
      Masters++;
    } else if (Disk->Role == 2) {
      Place->Recovery = S;
      Recoveries++;
    }
  }
  // Despite its name, Count is a status: 0 means the number of disks suits the level, and anything
  // else is returned as it is.
  UINT32 Count = SimCheckDiskCount(Instance, Place->DiskCount, Level);
  if (Count != 0) {
    return Count;
  }
  if (Level == RAID_LEVEL_QMV && (Masters != 1 || Recoveries != 1)) {
    return SIM_STATUS_INVALID_RECOVERY;
  }
  // Marked disks become a new array, so there must be room for one more in the array table.
  return Model->ArrayCount >= SIM_MAX_ARRAYS ? SIM_STATUS_NO_ROOM : SIM_STATUS_OK;
}

// Takes the disks from the array's own mask. Selection marks play no part here.
static UINT32 SimPlaceOnArray(UINT8 Instance, UINT8 ArrayIndex, UINT32 Level, SIM_PLACE* Place) {
  const SIM_MODEL* Model = SimModel(Instance);
  if (ArrayIndex >= Model->ArrayCount) {
    return SIM_STATUS_INVALID_ARRAY;
  }
  if (!SimArrayIsUsable(Instance, ArrayIndex, Level)) {
    return SIM_STATUS_ARRAY_NOT_USABLE;
  }
  const SIM_ARRAY* Array = &Model->Arrays[ArrayIndex];
  Place->DiskMask = Array->DiskMask;
  Place->DiskCount = SimArrayDiskCount(Array);
  // With 1000 blocks per disk in the array and 600 of them taken by its volumes, 400 are left for
  // the new one.
  Place->FreePerDisk = Array->DiskBlocks - SimArrayUsedBlocks(Model, ArrayIndex);
  Place->AllSsd = 1;
  // One member that is not an SSD is enough to clear AllSsd, which matters only for the default
  // strip size.
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Array->DiskMask >> S) & 1) && !Model->Disks[S].Record.IsSsd) {
      Place->AllSsd = 0;
    }
  }
  return SIM_STATUS_OK;
}

// Commit 0 only writes the largest possible size into SizeMB; Commit 1
// makes the volume on the marked disks, or on the array given by index with
// the rest of its room.
UINT32 SimOpCreateVolume(UINT8 Instance, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                         UINT8 DeletePartitionTable) {
  SIM_MODEL* Model = SimModel(Instance);
  if (Params == nullptr || Commit > 1) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  UINT32 Level = Params->RaidLevel;
  if (!SimLevelSupported(Instance, Level)) {
    return SIM_STATUS_NOT_SUPPORTED;
  }
  UINT32 Status = SimCheckVolumeName(Instance, Params->Name);
  if (Status != SIM_STATUS_OK) {
    return Status;
  }
  if (Model->VolumeCount >= SIM_MAX_VOLUMES) {
    return SIM_STATUS_NO_ROOM;
  }
  // The values go by position, so they must follow the field order of SIM_PLACE. The zeroes are
  // what SimPlaceOnSelection counts up from.
  SIM_PLACE Place = {0, 0, 0, 0, SIM_NONE, SIM_NONE};
  // A QMV volume needs a master and a recovery disk, and those come only from the roles of marked
  // disks.
  if (Level == RAID_LEVEL_QMV && ArrayIndex != SIM_NONE) {
    return SIM_STATUS_ARRAY_NOT_USABLE;
  }
  Status = ArrayIndex == SIM_NONE ? SimPlaceOnSelection(Instance, Level, &Place)
                                  : SimPlaceOnArray(Instance, ArrayIndex, Level, &Place);
  if (Status != SIM_STATUS_OK) {
    return Status;
  }
  // A StripSize of 0 asks for the default of the level, disk count and disk type. Either way the
  // result must pass the level's mask below.
  UINT16 Strip = Params->StripSize != 0 ? Params->StripSize : SimDefaultStrip(Level, Place.DiskCount, Place.AllSsd);
  if ((SimStripBit(Strip) & SimStripMask(Level)) == 0) {
    return SIM_STATUS_INVALID_STRIP;
  }
  UINT32 Largest = SimLargestVolumeMB(Level, Place.DiskCount, Place.FreePerDisk);
  UINT16 Smallest = gSimConfig.Instances[Instance].MinVolumeMB;
  // Zero needs its own test: when MinVolumeMB is 0, a largest size of 0 is not below it.
  if (Largest == 0 || Largest < Smallest) {
    return SIM_STATUS_NO_SPACE;
  }
  // The size query has passed the same checks on name, disks and strip as a real creation. It
  // leaves the marks in place for the call with Commit 1.
  if (Commit == 0) {
    Params->SizeMB = Largest;
    return SIM_STATUS_OK;
  }
  UINT8 Data = SimDataDisks(Level, Place.DiskCount);
  UINT64 PerDisk = Place.FreePerDisk;
  // A request at or above the largest size is no error: it takes all the free room. For a smaller
  // one, 1000 MB on 3 data disks is 2048000 blocks, and adding 2 before dividing by 3 gives 682667
  // per disk, which together hold 2048001. The cast to 64 bits keeps the product from overflowing.
  if (Params->SizeMB < Largest) {
    if (Params->SizeMB < Smallest) {
      return SIM_STATUS_SIZE_TOO_SMALL;
    }
    // Below the largest size, so the rounded-up share fits on every disk.
    PerDisk = (static_cast<UINT64>(Params->SizeMB) * 2048 + Data - 1) / Data;
  }
  // The array is added only now, after the last check that can refuse the request, so that no
  // array is left behind without its volume.
  if (ArrayIndex == SIM_NONE) {
    ArrayIndex = SimAddArray(Instance, Place.DiskMask, Place.FreePerDisk);
  }
  // The record is filled in the first unused entry and becomes part of the model when VolumeCount
  // is raised further down.
  SIM_VOLUME* Volume = &Model->Volumes[Model->VolumeCount];
  *Volume = SIM_VOLUME{};
  UINTN NameLength = SimTextLength(Params->Name, sizeof(Volume->Record.Name));
  for (UINTN I = 0; I < sizeof(Volume->Record.Name); I++) {
    Volume->Record.Name[I] = I < NameLength ? Params->Name[I] : '\0';
  }
  Volume->Record.TargetId = SimLowestFreeTargetId(Model);
  Volume->Record.StripSize = Strip;
  Volume->Record.Array = ArrayIndex;
  Volume->Level = Level;
  Volume->DiskBlocks = PerDisk;
  Volume->CacheVolume = SIM_NONE;
  Volume->CacheMode = SIM_CACHE_MAXIMIZED;
  // Roles that were marked for any other level are dropped here.
  Volume->Master = Level == RAID_LEVEL_QMV ? Place.Master : SIM_NONE;
  Volume->Recovery = Level == RAID_LEVEL_QMV ? Place.Recovery : SIM_NONE;
  Volume->SyncMode = Level == RAID_LEVEL_QMV ? Params->SyncMode : 0;
  Volume->ScenarioArray = SIM_NONE;
  Model->VolumeCount++;
  // Overrides go only for the disks used, but marks go for all slots, so the next creation starts
  // with none, even when this volume went on an existing array.
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if ((Place.DiskMask >> S) & 1) {
      SimDropDiskOverrides(&Model->Disks[S]);
    }
    Model->Disks[S].Selected = 0;
    Model->Disks[S].Role = 0;
  }
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}

UINT32 SimOpDeleteVolume(UINT8 Instance, UINT8 VolumeIndex) {
  SIM_MODEL* Model = SimModel(Instance);
  if (VolumeIndex >= Model->VolumeCount) {
    return SIM_STATUS_INVALID_VOLUME;
  }
  if ((Model->Volumes[VolumeIndex].Record.VolumeFlags & VOLUME_FLAG_LOCKED) != 0) {
    return SIM_STATUS_LOCKED;
  }
  if (SimInAcceleration(Model, VolumeIndex)) {
    return SIM_STATUS_IN_ACCELERATION;
  }
  // Read before the removal, because afterwards the volume's entry can no longer be relied on to
  // lead to its array.
  UINT32 Members = Model->Arrays[Model->Volumes[VolumeIndex].Record.Array].DiskMask;
  SimRemoveVolume(Instance, VolumeIndex);
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if ((Members >> S) & 1) {
      SimDropDiskOverrides(&Model->Disks[S]);
    }
  }
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}

// Levels that survive the loss of one disk.
static BOOLEAN SimLevelHasRedundancy(UINT32 Level) {
  return Level == RAID_LEVEL_1 || Level == RAID_LEVEL_5 || Level == RAID_LEVEL_10 || Level == RAID_LEVEL_QMV;
}

// Removes the disk's metadata: it leaves its array (whose volumes become
// degraded, or failed when they cannot lose a disk), stops being a spare,
// and a Quenta volume it belongs to is gone.
UINT32 SimOpResetDisk(UINT8 Instance, UINT8 DiskIndex) {
  SIM_MODEL* Model = SimModel(Instance);
  if (!SimIsDiskSlot(Instance, DiskIndex)) {
    return SIM_STATUS_INVALID_DISK;
  }
  SIM_DISK* Disk = &Model->Disks[DiskIndex];
  if ((Disk->Record.MetadataFlags & DISK_METADATA_MASK) == 0) {
    return SIM_STATUS_NO_METADATA;
  }
  for (UINT8 A = 0; A < Model->ArrayCount; A++) {
    SIM_ARRAY* Array = &Model->Arrays[A];
    if (((Array->DiskMask >> DiskIndex) & 1) == 0) {
      continue;
    }
    // Resetting slot 1 in an array with mask 0x0B leaves 0x09. Missing counts the members lost
    // this way and decides the volume states below.
    Array->DiskMask &= ~(1u << DiskIndex);
    Array->Missing++;
    // When the last member goes, the array goes too. The loop must stop here, since index A no
    // longer stands for the array that was found.
    if (Array->DiskMask == 0) {
      SimRemoveArray(Instance, A);
      break;
    }
    for (UINT8 V = 0; V < Model->VolumeCount; V++) {
      SIM_VOLUME* Volume = &Model->Volumes[V];
      if (Volume->Record.Array == A) {
        // A RAID 1 volume is degraded at the first lost disk and failed at the second. The count
        // alone decides: RAID 10 also fails at the second loss, whichever disk it is.
        BOOLEAN Survives = SimLevelHasRedundancy(Volume->Level) && Array->Missing == 1;
        Volume->Record.MapState = Survives ? SIM_MAP_DEGRADED : SIM_MAP_FAILED;
      }
    }
    break;
  }
  if (Model->Quenta.Present && (Model->Quenta.Fast == DiskIndex || Model->Quenta.Slow == DiskIndex)) {
    Model->Quenta.Present = 0;
  }
  Disk->Spare = 0;
  Disk->ForeignMetadata = 0;
  Disk->Selected = 0;
  SimDropDiskOverrides(Disk);
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}

// Only a free disk becomes a spare.
UINT32 SimOpMarkSpare(UINT8 Instance, UINT8 DiskIndex) {
  SIM_MODEL* Model = SimModel(Instance);
  // Feature bit 11 stands for spare support.
  if (((gSimConfig.Instances[Instance].Features >> 11) & 1) == 0) {
    return SIM_STATUS_NOT_SUPPORTED;
  }
  if (!SimIsDiskSlot(Instance, DiskIndex)) {
    return SIM_STATUS_INVALID_DISK;
  }
  SIM_DISK* Disk = &Model->Disks[DiskIndex];
  const RAID_DISK_INFO* Record = &Disk->Record;
  // The specific reasons come before the general SimIsFreeDisk test, so the caller learns that a
  // disk is already a spare, has failed or has a SMART event, and not merely that it is in use.
  if ((Record->State & SPARE_DISK) != 0) {
    return SIM_STATUS_ALREADY_SPARE;
  }
  if ((Record->State & FAILED_DISK) != 0) {
    return SIM_STATUS_DISK_FAILED;
  }
  if ((Record->State & DISK_SMART_EVENT_TRIGGERED) != 0) {
    return SIM_STATUS_SMART_EVENT;
  }
  if (!SimIsFreeDisk(Disk)) {
    return SIM_STATUS_DISK_IN_USE;
  }
  Disk->Spare = 1;
  SimDropDiskOverrides(Disk);
  SimRefresh(Instance);
  return SIM_STATUS_OK;
}
