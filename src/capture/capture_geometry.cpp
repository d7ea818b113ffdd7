// The geometry of each array as the copy's model needs it to act as the
// machine does once a command changes it: how many member disks are lost,
// the room the array takes on each disk, and the level and per-disk share
// of each of its volumes. The driver tells these only through sizes (the
// volumes' total sizes, the room each member disk shows used, the array's
// total and free MB), so they are read back from those so that they add
// up, and so that the copy always loads.
#include "capture.h"

#define CAPTURE_UNKNOWN (~0ull)

static UINT8 CountBits(UINT32 Mask) {
  UINT8 Count = 0;
  for (; Mask != 0; Mask &= Mask - 1) {
    Count++;
  }
  return Count;
}

// The disks whose room a volume of the level uses on an array of Count.
static UINT8 DataDisks(UINT32 Level, UINT8 Count) {
  switch (Level) {
    case RAID_LEVEL_0:
      return Count;
    case RAID_LEVEL_5:
      return Count > 1 ? static_cast<UINT8>(Count - 1) : 1;
    case RAID_LEVEL_10:
      return Count > 1 ? static_cast<UINT8>(Count / 2) : 1;
    default:
      return 1;
  }
}

// The driver's numbers may be anything: sums stop at the largest value
// rather than wrap round to a small one that would seem to fit.
static UINT64 AddSaturating(UINT64 A, UINT64 B) { return A > ~0ull - B ? ~0ull : A + B; }

static UINT64 ShareOf(UINT64 TotalBlocks, UINT32 Level, UINT8 Count) {
  UINT8 Data = DataDisks(Level, Count);
  return TotalBlocks / Data + (TotalBlocks % Data != 0);
}

static BOOLEAN Suits(RAID_CONFIG_PROTOCOL* Interface, UINT32 Level, UINT8 Count) {
  auto CheckDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::CheckDiskCount>(Interface);
  return CheckDiskCount == nullptr || CheckDiskCount(Count, Level) == 0;
}

// The level the copy's model gives the volume: the record's own when it is
// one the model knows and suits the array, else a known level among its
// bits, else any known level the driver accepts for the array's disk count
// (the record's value is kept for the reports either way).
static UINT32 ModelLevel(RAID_CONFIG_PROTOCOL* Interface, UINT32 RaidLevel, UINT8 Count) {
  if (CaptureIsKnownLevel(RaidLevel) && Suits(Interface, RaidLevel, Count)) {
    return RaidLevel;
  }
  for (UINT32 Level : kCaptureLevels) {
    if ((RaidLevel & Level) != 0 && Suits(Interface, Level, Count)) {
      return Level;
    }
  }
  for (UINT32 Level : kCaptureLevels) {
    if (Suits(Interface, Level, Count)) {
      return Level;
    }
  }
  return RaidLevel;
}

// The room every present member disk shows used (its blocks less its free
// blocks), when they all show the same; CAPTURE_UNKNOWN otherwise.
static UINT64 UsedOnDisks(const RAID_DISK_INFO* Disks, UINT32 Mask) {
  UINT64 Used = CAPTURE_UNKNOWN;
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Mask >> S) & 1) == 0) {
      continue;
    }
    if (Disks[S].FreeBlks > Disks[S].TotalBlks) {
      return CAPTURE_UNKNOWN;
    }
    UINT64 Own = Disks[S].TotalBlks - Disks[S].FreeBlks;
    if (Used != CAPTURE_UNKNOWN && Own != Used) {
      return CAPTURE_UNKNOWN;
    }
    Used = Own;
  }
  return Used;
}

// The volumes of one array, in the order they are numbered.
struct ARRAY_VOLUMES {
  UINT8 Count;
  UINT8 Index[SIM_MAX_VOLUMES];
};

// Gives each volume the model level for an array of Count disks. True when
// their shares then add up to what the disks show used: as they are, or,
// with OneOther, with one volume given another level that suits Count (a
// record whose level field is not what its size says), which is then kept.
static BOOLEAN LevelsAddUp(RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const ARRAY_VOLUMES* List,
                           const RAID_VOLUME_INFO* Volumes, UINT8 Count, UINT64 Used, BOOLEAN OneOther) {
  UINT64 Sum = 0;
  for (UINT8 I = 0; I < List->Count; I++) {
    UINT8 V = List->Index[I];
    Seen->VolumeLevels[V] = ModelLevel(Interface, Volumes[V].RaidLevel, Count);
    Sum = AddSaturating(Sum, ShareOf(Volumes[V].TotalBlocks, Seen->VolumeLevels[V], Count));
  }
  if (Used == CAPTURE_UNKNOWN) {
    return 0;
  }
  if (Sum == Used) {
    return 1;
  }
  for (UINT8 I = 0; I < List->Count && OneOther; I++) {
    UINT8 V = List->Index[I];
    UINT64 Own = ShareOf(Volumes[V].TotalBlocks, Seen->VolumeLevels[V], Count);
    for (UINT32 Level : kCaptureLevels) {
      if (Sum != ~0ull && Level != Seen->VolumeLevels[V] && Suits(Interface, Level, Count) &&
          AddSaturating(Sum - Own, ShareOf(Volumes[V].TotalBlocks, Level, Count)) == Used) {
        Seen->VolumeLevels[V] = Level;
        return 1;
      }
    }
  }
  return 0;
}

// True when every volume's record names a level the model knows that suits
// an array of Count disks: the model then gives each its record's level.
static BOOLEAN OwnLevelsSuit(RAID_CONFIG_PROTOCOL* Interface, const ARRAY_VOLUMES* List,
                             const RAID_VOLUME_INFO* Volumes, UINT8 Count) {
  for (UINT8 I = 0; I < List->Count; I++) {
    UINT32 Level = Volumes[List->Index[I]].RaidLevel;
    if (!CaptureIsKnownLevel(Level) || !Suits(Interface, Level, Count)) {
      return 0;
    }
  }
  return 1;
}

// Member disks lost since the array was made show only in a degraded state
// and in the sizes: the fewest lost disks for which the shares add up with
// the records' own levels, else with the levels the model gives them for
// that count (a record's level may not suit it), else with one level other
// than those, or, when no count does, at least one, or as many as its
// first volume's level lacks. The records' own levels come first: with
// fewer lost disks another level can add up as well (a RAID 5 volume over
// one disk and two lost ones takes as much of its disk as a RAID 0 volume
// of the same size over it and one lost one).
static UINT8 MissingDisks(RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const ARRAY_VOLUMES* List,
                          const RAID_VOLUME_INFO* Volumes, UINT8 Present, BOOLEAN Degraded, UINT64 Used) {
  if (!Degraded) {
    // The levels are kept either way.
    (void)LevelsAddUp(Interface, Seen, List, Volumes, Present, Used, /*OneOther*/ 1);
    return 0;
  }
  for (UINT8 Pass = 0; Pass < 3; Pass++) {
    for (UINT8 Missing = 1; Present + Missing <= SIM_MAX_DISKS; Missing++) {
      UINT8 Count = static_cast<UINT8>(Present + Missing);
      if ((Pass != 0 || OwnLevelsSuit(Interface, List, Volumes, Count)) &&
          LevelsAddUp(Interface, Seen, List, Volumes, Count, Used, /*OneOther*/ Pass == 2)) {
        return Missing;
      }
    }
  }
  auto GetMinDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetMinDiskCount>(Interface);
  UINT8 Needed = List->Count != 0 && GetMinDiskCount != nullptr ? GetMinDiskCount(Volumes[List->Index[0]].RaidLevel)
                                                                 : 0;
  UINT8 Missing = Needed > Present + 1 ? static_cast<UINT8>(Needed - Present) : 1;
  (void)LevelsAddUp(Interface, Seen, List, Volumes, static_cast<UINT8>(Present + Missing), Used, /*OneOther*/ 0);
  return Missing;
}

// The room the array takes on each disk: its smallest member's blocks,
// unless the array's total MB says less; then the least room that gives
// that total, and also the free MB when the disks show what is used.
static UINT64 ArrayBlocks(const RAID_ARRAY_INFO* Array, UINT64 Smallest, UINT8 Present, UINT64 Used) {
  UINT64 TotalMB = Array->TotalMB;
  // 0 says nothing (a driver that leaves the field empty is likelier than
  // an array of less than 1 MB); 0xFFFFFFFE and up say only that the total
  // does not fit the field.
  if (Present == 0 || TotalMB == 0 || TotalMB >= 0xFFFFFFFEu) {
    return Smallest;
  }
  // The room per disk that gives TotalMB over Present disks.
  UINT64 Low = (TotalMB * 2048 + Present - 1) / Present;
  UINT64 High = ((TotalMB + 1) * 2048 - 1) / Present;
  if (Smallest <= High) {
    return Smallest;
  }
  UINT64 Blocks = Low;
  if (Used <= High) {
    UINT64 WithFree = Used + (static_cast<UINT64>(Array->FreeMB) * 2048 + Present - 1) / Present;
    Blocks = WithFree > Low && WithFree <= High ? WithFree : Low;
  }
  // Never less than the disks show used: the volumes must fit.
  Blocks = Used != CAPTURE_UNKNOWN && Blocks < Used ? Used : Blocks;
  return Blocks < Smallest ? Blocks : Smallest;
}

// Each volume's room on every disk of the array: its own size, while they
// all fit. Records that claim more than the array holds (a size past it, or
// none) cannot all be right: the others keep theirs, and those share what
// the disks show used beyond them (or, when that is not known, what is
// left). A volume that cannot have a block of its own gets 0.
static VOID ShareRoom(CAPTURE_SEEN* Seen, const ARRAY_VOLUMES* List, const RAID_VOLUME_INFO* Volumes, UINT8 Count,
                      UINT64 Room, UINT64 Used) {
  UINT64 Claimed = 0;
  BOOLEAN Fits = 1;
  for (UINT8 I = 0; I < List->Count; I++) {
    UINT8 V = List->Index[I];
    Seen->VolumeShares[V] = ShareOf(Volumes[V].TotalBlocks, Seen->VolumeLevels[V], Count);
    Fits = Fits && Seen->VolumeShares[V] != 0 && Seen->VolumeShares[V] <= Room - Claimed;
    Claimed += Fits ? Seen->VolumeShares[V] : 0;
  }
  if (Fits) {
    return;
  }
  UINT64 Budget = Used != CAPTURE_UNKNOWN && Used <= Room && Used >= List->Count ? Used : Room;
  // A claim that leaves no block for each of the others is past the array.
  UINT64 Plausible = Budget >= List->Count ? Budget - (List->Count - 1u) : 0;
  UINT64 Kept = 0;
  UINT8 Over = 0;
  for (UINT8 I = 0; I < List->Count; I++) {
    UINT64 Share = Seen->VolumeShares[List->Index[I]];
    if (Share == 0 || Share > Plausible) {
      Over++;
    } else {
      Kept = AddSaturating(Kept, Share);
    }
  }
  if (Over != 0 && Kept <= Budget && Over <= Budget - Kept) {
    UINT64 Part = (Budget - Kept) / Over;
    UINT64 Left = Budget - Kept;
    for (UINT8 I = 0; I < List->Count; I++) {
      UINT64* Share = &Seen->VolumeShares[List->Index[I]];
      if (*Share == 0 || *Share > Plausible) {
        *Share = --Over == 0 ? Left : Part;
        Left -= *Share;
      }
    }
    return;
  }
  // Even that does not fit: in order, each takes what it claims while a
  // block is left for every volume after it.
  UINT64 Taken = 0;
  for (UINT8 I = 0; I < List->Count; I++) {
    UINT64* Share = &Seen->VolumeShares[List->Index[I]];
    UINT64 After = List->Count - 1u - I;
    UINT64 Left = Budget > Taken + After ? Budget - Taken - After : 0;
    *Share = *Share == 0 || *Share > Left ? Left : *Share;
    Taken += *Share;
  }
}

VOID CapturePlanArray(RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, UINT8 A, const RAID_ARRAY_INFO* Array,
                      const RAID_DISK_INFO* Disks, const RAID_VOLUME_INFO* Volumes) {
  UINT32 Mask = Seen->ArrayMasks[A];
  UINT8 Present = CountBits(Mask);
  UINT64 Smallest = CAPTURE_UNKNOWN;
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Mask >> S) & 1) != 0 && Disks[S].TotalBlks < Smallest) {
      Smallest = Disks[S].TotalBlks;
    }
  }
  ARRAY_VOLUMES List = {};
  for (UINT8 V = 0; V < Seen->VolumeCount; V++) {
    if (Volumes[V].Array == A) {
      List.Index[List.Count++] = V;
    }
  }
  UINT64 Used = UsedOnDisks(Disks, Mask);
  Seen->ArrayMissing[A] = MissingDisks(Interface, Seen, &List, Volumes, Present, Array->State != 0, Used);
  Seen->ArrayBlocks[A] = ArrayBlocks(Array, Smallest, Present, Used);
  ShareRoom(Seen, &List, Volumes, static_cast<UINT8>(Present + Seen->ArrayMissing[A]), Seen->ArrayBlocks[A], Used);
}

UINT64 CaptureVolumeSize(const CAPTURE_SEEN* Seen, UINT8 V, const RAID_VOLUME_INFO* Volume, UINT8 Count,
                         BOOLEAN* Own) {
  UINT8 Data = DataDisks(Seen->VolumeLevels[V], Count);
  UINT64 Share = Seen->VolumeShares[V];
  *Own = Share == ShareOf(Volume->TotalBlocks, Seen->VolumeLevels[V], Count);
  if (*Own) {
    return Volume->TotalBlocks;
  }
  return Share <= ~0ull / Data ? Share * Data : ~0ull / Data * Data;
}
