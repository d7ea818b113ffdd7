// The operations that only ask: counts, records, masks, level and strip-size
// rules, disk ids, features, texts, the version table, and the commit.
#include "sim_ops.h"

// Answers questions about one instance from two places: gSimWorking holds the counts and records
// that operations change, gSimConfig the settings such as slots, features and defaults. The record
// getters test the pointer, then the index, and copy the record out, so a caller's edits do not
// reach the model. Many other functions hand their arguments to a shared rule helper and ignore
// Instance. SimOpGetDiskMask combines several of those rules into one answer. SimOpCommitChanges
// is the exception that writes to the model.
static SIM_MODEL* SimModel(UINT8 Instance) { return &gSimWorking[Instance]; }
static SIM_INSTANCE_CONFIG* SimSettings(UINT8 Instance) { return &gSimConfig.Instances[Instance]; }

UINT8 SimOpGetArrayCount(UINT8 Instance) { return SimModel(Instance)->ArrayCount; }

UINT32 SimOpGetArrayInfo(UINT8 Instance, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info) {
  if (Info == nullptr) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  if (ArrayIndex >= SimModel(Instance)->ArrayCount) {
    return SIM_STATUS_INVALID_ARRAY;
  }
  *Info = SimModel(Instance)->Arrays[ArrayIndex].Record;
  return SIM_STATUS_OK;
}

UINT32 SimOpGetDiskInfo(UINT8 Instance, UINT8 DiskIndex, RAID_DISK_INFO* Info) {
  if (Info == nullptr) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  // The limit is the number of slots, not of disks present: with 6 slots, index 5 is accepted even
  // when that slot is empty, and index 6 is refused.
  if (DiskIndex >= SimSettings(Instance)->DiskSlots) {
    return SIM_STATUS_INVALID_DISK;
  }
  *Info = SimModel(Instance)->Disks[DiskIndex].Record;
  return SIM_STATUS_OK;
}

UINT32 SimOpGetVolumeInfo(UINT8 Instance, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info) {
  if (Info == nullptr) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  if (VolumeIndex >= SimModel(Instance)->VolumeCount) {
    return SIM_STATUS_INVALID_VOLUME;
  }
  *Info = SimModel(Instance)->Volumes[VolumeIndex].Record;
  return SIM_STATUS_OK;
}

UINT8 SimOpGetDiskCount(UINT8 Instance) { return SimSettings(Instance)->DiskSlots; }

UINT8 SimOpGetVolumeCount(UINT8 Instance) { return SimModel(Instance)->VolumeCount; }

UINT8 SimOpGetPresentDiskCount(UINT8 Instance) {
  UINT8 Count = 0;
  for (UINT8 S = 0; S < SimSettings(Instance)->DiskSlots; S++) {
    // A slot counts as filled by the device id in its record, so this result can be lower than
    // SimOpGetDiskCount, which counts empty slots as well.
    if (SimModel(Instance)->Disks[S].Record.DeviceId != DEVICE_ID_NONE) {
      Count++;
    }
  }
  return Count;
}

UINT16 SimOpGetMinVolumeSize(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) { return SimSettings(Instance)->MinVolumeMB; }

UINT8 SimOpIsArrayUsable(UINT8 Instance, UINT8 ArrayIndex, UINT32 RaidLevel) {
  return SimArrayIsUsable(Instance, ArrayIndex, RaidLevel);
}

// Selector 1: free disks that may form a new array of the level. Selector 0:
// those, and the members of every array that can take a volume of the level.
UINT32 SimOpGetDiskMask(UINT8 Instance, UINT32 RaidLevel, UINT8 SetSelector) {
  const SIM_MODEL* Model = SimModel(Instance);
  UINT32 Mask = 0;
  // An empty mask means no disk can be used, whether the level is unsupported or the volume table
  // is full.
  if (!SimLevelSupported(Instance, RaidLevel) || Model->VolumeCount >= SIM_MAX_VOLUMES) {
    return 0;
  }
  // A volume on free disks needs a new array. With the array table full, free disks are left out,
  // but members of existing arrays can still be offered below.
  if (Model->ArrayCount < SIM_MAX_ARRAYS) {
    for (UINT8 S = 0; S < SimSettings(Instance)->DiskSlots; S++) {
      if (SimIsFreeDisk(&Model->Disks[S])) {
        // Bit S stands for slot S: free disks in slots 1 and 3 give 0x0A.
        Mask |= 1u << S;
      }
    }
  }
  // Any selector other than 0 leaves the members out. Starting from 0x0A, a usable array on slots
  // 0 and 2 adds 0x05, which makes 0x0F.
  if (SetSelector == 0) {
    for (UINT8 A = 0; A < Model->ArrayCount; A++) {
      if (SimArrayIsUsable(Instance, A, RaidLevel)) {
        Mask |= Model->Arrays[A].DiskMask;
      }
    }
  }
  return Mask;
}

UINT32 SimOpGetDefaultRaidLevel(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) { return SimSettings(Instance)->DefaultLevel; }

UINT16 SimOpGetStripSizeMask(UINT8 Instance, UINT32 RaidLevel) { return SimStripMask(RaidLevel); }

const CHAR8* SimOpGetStatusText(UINT8 Instance, UINT32 Status) { return SimStatusText(Status); }

const CHAR8* SimOpGetCodeText(UINT8 Instance, UINT32 Code) { return SimCodeText(Code); }

UINT16 SimOpStripBitToSize(UINT8 Instance, UINT16 StripBit) { return SimStripSize(StripBit); }

UINT8 SimOpIsFeatureSupported(UINT8 Instance, UINT32 Feature) {
  // The range test comes first so that the shift count stays below 32. With Features 0x880,
  // feature 7 gives 0x11 and a set low bit, while feature 8 gives 0x08 and a clear one.
  return Feature < 32 && ((SimSettings(Instance)->Features >> Feature) & 1) != 0;
}

const RAID_VERSION_TABLE* SimOpGetVersionTable(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) {
  // The pointer leads into gSimConfig and is not a copy. It is null when the instance has no
  // version table, so callers must test it.
  return SimSettings(Instance)->HasVersionTable ? &SimSettings(Instance)->VersionTable : nullptr;
}

UINT8 SimOpIsHibernated(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) { return SimSettings(Instance)->Hibernated; }

UINT16 SimOpGetDefaultStripSize(UINT8 Instance, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd) {
  return SimDefaultStrip(RaidLevel, DiskCount, AllSsd);
}

UINT8 SimOpGetMinDiskCount(UINT8 Instance, UINT32 RaidLevel) { return SimMinDiskCount(RaidLevel); }

UINT32 SimOpCheckDiskCount(UINT8 Instance, UINT8 DiskCount, UINT32 RaidLevel) {
  return SimCheckDiskCount(Instance, DiskCount, RaidLevel);
}

UINT16 SimOpStripSizeToBit(UINT8 Instance, UINT16 StripSizeKB) { return SimStripBit(StripSizeKB); }

// The cast keeps bits 16 to 23 only: 0x00010003 has major 1, and SimOpGetDeviceIdMinor gives 3
// from the lowest byte. Bits 8 to 15 and 24 to 31 appear in neither part.
UINT8 SimOpGetDeviceIdMajor(UINT8 Instance, UINT32 DeviceId) { return static_cast<UINT8>(DeviceId >> 16); }

UINT8 SimOpGetDeviceIdMinor(UINT8 Instance, UINT32 DeviceId) { return static_cast<UINT8>(DeviceId); }

UINT32 SimOpMakeDeviceId(UINT8 Instance, UINT8 Major, UINT8 Minor) { return SimMakeDeviceId(Major, Minor); }

const CHAR8* SimOpGetDiskTypeText(UINT8 Instance, UINT32 DeviceId) {
  UINT8 Slot = SimFindDiskById(Instance, DeviceId);
  if (Slot == SIM_NONE) {
    return "Unknown";
  }
  return SimModel(Instance)->Disks[Slot].Record.IsSsd ? "SSD" : "Hard Disk";
}

const CHAR8* SimOpGetInterfaceText(UINT8 Instance, UINT8 Major) { return SimInterfaceText(Major); }

// Selection marks belong to one configuration request: a commit ends it.
UINT8 SimOpCommitChanges(UINT8 Instance, RAID_CONFIG_PROTOCOL* This) {
  // Goes over the whole table and not just the configured slots, and clears the marks before
  // SimCommit runs.
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    SimModel(Instance)->Disks[S].Selected = 0;
    SimModel(Instance)->Disks[S].Role = 0;
  }
  SimCommit(Instance);
  return 0;
}
