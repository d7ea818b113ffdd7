// Disk selection: sorts the disks by what they can do for a level and marks
// the chosen ones in the run's disk selection, from the /DS list or
// automatically when the driver's answers leave exactly one sensible choice.
#include "disk_selection.h"

#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "driver/raid_ops.h"

// Feature that admits RAID 0 through cache acceleration and lets one listed
// disk become a single-disk RAID 0.
#define FEATURE_CACHE_ACCELERATION 7u

// The driver's disk masks are 32-bit: a slot from 32 up is in no mask.
static BOOLEAN IsSlotInMask(UINT32 Mask, UINT8 Slot) { return Slot < 32 && (Mask & (1u << Slot)) != 0; }

void ClassifyDisks(const RUN_CONTEXT* Run, DISK_CLASSES* Classes, UINT32 RaidLevel, UINT8 ForCreate) {
  UINT32 FreeMask = GetDiskMask(Run->Controller, RaidLevel, /*SetSelector*/ 1);
  UINT32 ArrayMask = GetDiskMask(Run->Controller, RaidLevel, /*SetSelector*/ 0) & ~FreeMask;
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    RAID_DISK_INFO Disk;
    if (!ReadPresentDisk(Run, Slot, &Disk)) {
      continue;
    }
    if (ForCreate == 1) {
      if (IsSlotInMask(ArrayMask, Slot)) {
        Classes->ArrayDisks[Slot] = 1;
      } else if (IsSlotInMask(FreeMask, Slot)) {
        Classes->FreeDisks[Slot] = 1;
      } else {
        Classes->OtherDisks[Slot] = 1;
      }
    } else if ((Disk.MetadataFlags & DISK_METADATA_MASK) != 0) {
      if (Disk.Membership == DISK_MEMBERSHIP_MEMBER) {
        Classes->ArrayDisks[Slot] = 1;
      } else {
        Classes->OtherDisks[Slot] = 1;
      }
    }
  }
  UINT8 ArrayCount = GetArrayCount(Run->Controller);
  for (UINT8 Array = 0; Array < ArrayCount && Array < 16; Array++) {
    if (IsArrayUsable(Run->Controller, Array, RaidLevel) != 0) {
      Classes->UsableArrays = static_cast<UINT16>(Classes->UsableArrays | (1u << Array));
    }
  }
}

static UINT8 CountMarked(const UINT8* Marks, UINT8 Count) {
  UINT8 Marked = 0;
  for (UINT8 Slot = 0; Slot < Count; Slot++) {
    Marked = static_cast<UINT8>(Marked + (Marks[Slot] != 0 ? 1 : 0));
  }
  return Marked;
}

static UINT8 CountBits(UINT16 Mask) {
  UINT8 Bits = 0;
  for (; Mask != 0; Mask = static_cast<UINT16>(Mask & (Mask - 1))) {
    Bits++;
  }
  return Bits;
}

// Selects the members of array Array. Only disks that belong to an array
// count: the Array field of a free disk names nothing.
static void SelectArrayDisks(const RUN_CONTEXT* Run, UINT8 Array) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    RAID_DISK_INFO Disk;
    if (ReadPresentDisk(Run, Slot, &Disk) && Disk.Membership == DISK_MEMBERSHIP_MEMBER && Disk.Array == Array) {
      Run->DiskSelection[Slot] = 1;
    }
  }
}

static UINT16 SelectForReset(const RUN_CONTEXT* Run, const DISK_CLASSES* Classes, const UINT32* ListedDisks,
                             UINT8 AutoSelect) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  if (AutoSelect == 1) {
    UINT8 Selected = 0;
    for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
      Run->DiskSelection[Slot] = (Classes->OtherDisks[Slot] != 0 || Classes->ArrayDisks[Slot] != 0) ? 1 : 0;
      Selected = static_cast<UINT8>(Selected | Run->DiskSelection[Slot]);
    }
    return Selected != 0 ? SELECT_SUCCESS : SELECT_NO_METADATA;
  }
  for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT && Slot < DiskCount; Slot++) {
    if (ListedDisks[Slot] == DEVICE_ID_NONE) {
      continue;
    }
    if (Classes->OtherDisks[Slot] == 0 && Classes->ArrayDisks[Slot] == 0) {
      return SELECT_NO_METADATA;
    }
    Run->DiskSelection[Slot] = 1;
  }
  return SELECT_SUCCESS;
}

// The automatic choice for a new volume: either the one usable array when
// there are too few free disks for a new one, or exactly the free disks that
// a new array of the level needs.
static UINT16 SelectAutomatically(const RUN_CONTEXT* Run, const DISK_CLASSES* Classes, UINT32 RaidLevel) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  UINT8 FreeCount = CountMarked(Classes->FreeDisks, DiskCount);
  UINT8 UsableCount = CountBits(Classes->UsableArrays);
  if (UsableCount > 1) {
    return SELECT_AUTO_FAILED;
  }
  UINT8 Need = GetMinDiskCount(Run->Controller, RaidLevel);
  if (UsableCount == 1) {
    if (FreeCount >= Need) {
      return SELECT_AUTO_FAILED;  // a new array and the existing one are both possible
    }
    SelectArrayDisks(Run, ArrayNumberOfMask(Classes->UsableArrays));
    return SELECT_SUCCESS;
  }
  if (FreeCount != Need) {
    return SELECT_AUTO_FAILED;
  }
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    Run->DiskSelection[Slot] = Classes->FreeDisks[Slot];
  }
  return SELECT_SUCCESS;
}

// CheckDiskCount answers with codes of its own; each has a selection text.
static UINT16 SelectionCodeOfDiskCount(UINT32 Answer) {
  switch (Answer) {
    case 9: return SELECT_TOO_FEW_DISKS;
    case 10: return SELECT_TOO_MANY_DISKS;
    case 32: return SELECT_AT_LEAST_ONE;
    case 33: return SELECT_AT_LEAST_TWO;
    case 34: return SELECT_AT_LEAST_THREE;
    case 35: return SELECT_AT_MOST_FOUR;
    case 36: return SELECT_EXACTLY_TWO;
    case 37: return SELECT_EXACTLY_FOUR;
    default: return SELECT_INVALID_SELECTION;
  }
}

// The listed choice: only free disks (a new array, checked by the driver), or
// disks of one usable array (then the whole array is selected).
static UINT16 SelectListed(const RUN_CONTEXT* Run, const DISK_CLASSES* Classes, const UINT32* ListedDisks,
                           UINT32 RaidLevel) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  BOOLEAN AnyFree = 0;
  BOOLEAN AnyArray = 0;
  for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT && Slot < DiskCount; Slot++) {
    if (ListedDisks[Slot] == DEVICE_ID_NONE) {
      continue;
    }
    if (Classes->OtherDisks[Slot] != 0) {
      return SELECT_OTHER_RAID_DISK;
    }
    AnyFree = AnyFree || Classes->FreeDisks[Slot] != 0;
    AnyArray = AnyArray || Classes->ArrayDisks[Slot] != 0;
  }
  if (AnyFree && AnyArray) {
    return SELECT_INVALID_SELECTION;
  }
  if (AnyFree) {
    UINT32 Answer = CheckDiskCount(Run->Controller, CountListedDisks(ListedDisks), RaidLevel);
    if (Answer != 0) {
      return SelectionCodeOfDiskCount(Answer);
    }
    for (UINT8 Slot = 0; Slot < LISTED_DISK_COUNT && Slot < DiskCount; Slot++) {
      if (ListedDisks[Slot] != DEVICE_ID_NONE) {
        Run->DiskSelection[Slot] = 1;
      }
    }
    return SELECT_SUCCESS;
  }
  if (AnyArray) {
    UINT8 Array = ArrayNumberOfMask(GetListedArrays(Run, ListedDisks));
    if (Array == NO_ARRAY) {
      return SELECT_INVALID_SELECTION;  // disks of more than one array, or of none
    }
    if (IsArrayUsable(Run->Controller, Array, RaidLevel) == 0) {
      return SELECT_INVALID_ARRAY;
    }
    SelectArrayDisks(Run, Array);
    return SELECT_SUCCESS;
  }
  return SELECT_INVALID_SELECTION;
}

static UINT16 SelectFromClasses(const RUN_CONTEXT* Run, DISK_CLASSES* Classes, UINT32* ListedDisks, UINT32* RaidLevel,
                                UINT8 ForCreate, UINT8 AutoSelect) {
  UINT16 Result = ParseDiskList(Run, ListedDisks, ForCreate);
  if (Result != SELECT_SUCCESS) {
    return Result;
  }
  // RAID 0 on one listed disk is a single-disk RAID 0 where the driver can
  // accelerate with it.
  if (CountListedDisks(ListedDisks) == 1 && *RaidLevel == RAID_LEVEL_0 &&
      IsFeatureSupported(Run->Controller, FEATURE_CACHE_ACCELERATION) != 0) {
    *RaidLevel = RAID_LEVEL_SDR0;
  }
  ClassifyDisks(Run, Classes, *RaidLevel, ForCreate);
  if (ForCreate == 0) {
    return SelectForReset(Run, Classes, ListedDisks, AutoSelect);
  }
  if (AutoSelect == 1 && *RaidLevel != RAID_LEVEL_SDR0) {
    return SelectAutomatically(Run, Classes, *RaidLevel);
  }
  return SelectListed(Run, Classes, ListedDisks, *RaidLevel);
}

UINT16 SelectDisks(const RUN_CONTEXT* Run, UINT32* RaidLevel, UINT8 ForCreate, UINT8 AutoSelect) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  DISK_CLASSES Classes = {};
  Classes.FreeDisks = static_cast<UINT8*>(AllocateMemory(DiskCount));
  Classes.OtherDisks = static_cast<UINT8*>(AllocateMemory(DiskCount));
  Classes.ArrayDisks = static_cast<UINT8*>(AllocateMemory(DiskCount));
  UINT32* ListedDisks = static_cast<UINT32*>(AllocateMemory(LISTED_DISK_COUNT * sizeof(UINT32)));
  UINT16 Result = SELECT_AUTO_FAILED;
  if (Classes.FreeDisks == nullptr || Classes.OtherDisks == nullptr || Classes.ArrayDisks == nullptr ||
      ListedDisks == nullptr) {
    ConsolePrint("ERROR: Failed to allocate memory for RaidConfig structure\n");
  } else {
    FillBytes(Classes.FreeDisks, 0, DiskCount);
    FillBytes(Classes.OtherDisks, 0, DiskCount);
    FillBytes(Classes.ArrayDisks, 0, DiskCount);
    FillBytes(ListedDisks, 0, LISTED_DISK_COUNT * sizeof(UINT32));
    Result = SelectFromClasses(Run, &Classes, ListedDisks, RaidLevel, ForCreate, AutoSelect);
  }
  if (ListedDisks != nullptr) {
    FreeMemory(ListedDisks);
  }
  if (Classes.ArrayDisks != nullptr) {
    FreeMemory(Classes.ArrayDisks);
  }
  if (Classes.OtherDisks != nullptr) {
    FreeMemory(Classes.OtherDisks);
  }
  if (Classes.FreeDisks != nullptr) {
    FreeMemory(Classes.FreeDisks);
  }
  return Result;
}
