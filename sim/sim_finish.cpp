// The checks once every line of a scenario is read: instances and numbered
// sections without gaps, volumes placed on their arrays with their sizes
// settled, references that hold. Then the model is refreshed and committed.
#include "sim_scenario.h"

// Settles and checks a whole scenario after its lines are read, then makes it the committed state.
// SimFinishScenario counts the instances and hands one SIM_FINISH down the calls, which tells each
// check what instance it works on and where to report. Within an instance the order matters: disk
// slots, arrays, volumes by number, then acceleration and Quenta, as later steps rely on what
// earlier ones settled. The checks edit gSimWorking in place and end at the first failure;
// gSimCommitted is written only once an instance has passed them all.
struct SIM_FINISH {
  SIM_ERROR* Error;
  const CHAR8* File;
  UINT8 Instance;
};

static BOOLEAN SimFailLine(SIM_FINISH* Finish, UINT32 Line, const CHAR8* Key, const CHAR8* Message) {
  return SimFailAt(Finish->Error, Finish->File, Line, Key, Message);
}

// Numbered sections count from 0 without gaps: the count, and the first
// section after a gap (SIM_NONE when there is none).
static UINT8 SimCountSections(UINT32 Seen, UINT8* AfterGap) {
  // With sections 0, 1 and 3 seen (Seen = 0xB), the first loop stops at 2 and the second finds 3,
  // so Count is 2 and AfterGap is 3. The bound of 32 keeps the shift within the width of Seen.
  UINT8 Count = 0;
  while (Count < 32 && ((Seen >> Count) & 1)) {
    Count++;
  }
  *AfterGap = SIM_NONE;
  for (UINT8 I = Count; I < 32 && *AfterGap == SIM_NONE; I++) {
    if ((Seen >> I) & 1) {
      *AfterGap = I;
    }
  }
  return Count;
}

// Smallest is the block count of the smallest disk in Mask and holds only when 1 is returned.
// Disks are compared with the first ArrayCount arrays, so an array under check must not be counted
// yet or it would clash with itself.
static BOOLEAN SimCheckMembers(SIM_FINISH* Finish, UINT32 Line, UINT32 Mask, UINT64* Smallest) {
  const SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  *Smallest = ~0ull;
  if (Mask == 0) {
    return SimFailLine(Finish, Line, "disks", "no disks given");
  }
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Mask >> S) & 1) == 0) {
      continue;
    }
    if (S >= gSimConfig.Instances[Finish->Instance].DiskSlots || !Model->Disks[S].Present) {
      return SimFailLine(Finish, Line, "disks", "names a disk that is not present");
    }
    for (UINT8 A = 0; A < Model->ArrayCount; A++) {
      if ((Model->Arrays[A].DiskMask >> S) & 1) {
        return SimFailLine(Finish, Line, "disks", "names a disk of another array");
      }
    }
    if (Model->Disks[S].Record.TotalBlks < *Smallest) {
      *Smallest = Model->Disks[S].Record.TotalBlks;
    }
  }
  return 1;
}

static BOOLEAN SimFinishArrays(SIM_FINISH* Finish) {
  SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  UINT8 AfterGap;
  UINT8 Count = SimCountSections(gSimLoad.ArraysSeen[Finish->Instance], &AfterGap);
  if (AfterGap != SIM_NONE) {
    return SimFailLine(Finish, Model->Arrays[AfterGap].Line, "[array]", "arrays are numbered from 0 without gaps");
  }
  // The count restarts at 0 and grows as each array passes, so array A is compared with arrays 0
  // to A - 1 and not with itself.
  Model->ArrayCount = 0;
  for (UINT8 A = 0; A < Count; A++) {
    SIM_ARRAY* Array = &Model->Arrays[A];
    UINT64 Smallest;
    if (!SimCheckMembers(Finish, Array->Line, Array->DiskMask, &Smallest)) {
      return 0;
    }
    // A size of 0 stands for one not given. With disks of 1000 and 800 blocks it becomes 800; a
    // given 700 is kept and a given 900 is refused.
    if (Array->DiskBlocks == 0) {
      Array->DiskBlocks = Smallest;
    } else if (Array->DiskBlocks > Smallest) {
      return SimFailLine(Finish, Array->Line, "disk_blocks", "larger than its smallest disk");
    }
    Model->ArrayCount++;
  }
  return 1;
}

// Settles Record.Array from the array number if one was given, else from the disks. The array
// number wins when both are there.
static BOOLEAN SimPlaceVolume(SIM_FINISH* Finish, SIM_VOLUME* Volume) {
  SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  UINT8 Array = Volume->ScenarioArray;
  if (Array != SIM_NONE) {
    if (Array >= Model->ArrayCount) {
      return SimFailLine(Finish, Volume->Line, "array", "no such array");
    }
  } else if (Volume->ScenarioDisks != 0) {
    // Only an exact match of disks joins an existing array. If array 0 has mask 0x3, a volume on
    // 0x3 joins it, while one on 0x6 matches nothing and then fails in SimCheckMembers, because
    // disk 1 is taken.
    for (UINT8 A = 0; A < Model->ArrayCount && Array == SIM_NONE; A++) {
      if (Model->Arrays[A].DiskMask == Volume->ScenarioDisks) {
        Array = A;
      }
    }
    UINT64 Smallest;
    if (Array == SIM_NONE) {
      if (!SimCheckMembers(Finish, Volume->Line, Volume->ScenarioDisks, &Smallest)) {
        return 0;
      }
      Array = SimAddArray(Finish->Instance, Volume->ScenarioDisks, Smallest);
      Model->Arrays[Array].Line = Volume->Line;
    }
  } else {
    return SimFailLine(Finish, Volume->Line, "disks", "a volume needs its disks or its array");
  }
  Volume->Record.Array = Array;
  return 1;
}

static BOOLEAN SimFinishVolume(SIM_FINISH* Finish, UINT8 Index) {
  SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  SIM_VOLUME* Volume = &Model->Volumes[Index];
  if (Volume->Record.Name[0] == '\0') {
    return SimFailLine(Finish, Volume->Line, "name", "a volume needs a name");
  }
  // Only lower-numbered volumes are compared, so of two equal names the higher-numbered volume is
  // reported. Names that SimSharesMemberName accepts may repeat.
  for (UINT8 V = 0; V < Index; V++) {
    const CHAR8* Other = Model->Volumes[V].Record.Name;
    BOOLEAN Same = 1;
    for (UINTN C = 0; C < sizeof(Volume->Record.Name) && Same; C++) {
      Same = Other[C] == Volume->Record.Name[C];
    }
    if (Same && !SimSharesMemberName(Volume->Record.Name)) {
      return SimFailLine(Finish, Volume->Line, "name", "another volume has this name");
    }
  }
  if (!SimPlaceVolume(Finish, Volume)) {
    return 0;
  }
  const SIM_ARRAY* Array = &Model->Arrays[Volume->Record.Array];
  UINT8 Disks = SimArrayDiskCount(Array);
  // Disks includes the missing members, so a degraded array is judged by its full width. Passing
  // this check also means SimDataDisks returns at least 1 below, which the division by Data needs.
  if (SimCheckDiskCount(Finish->Instance, Disks, Volume->Level) != 0) {
    return SimFailLine(Finish, Volume->Line, "level", "does not suit the number of disks of its array");
  }
  // A strip size of 0 means none was given. One hard disk among the members is enough to clear
  // AllSsd: RAID 0 on two disks then gets 128 rather than 16.
  if (Volume->Record.StripSize == 0) {
    UINT8 AllSsd = 1;
    for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
      if (((Array->DiskMask >> S) & 1) && !Model->Disks[S].Record.IsSsd) {
        AllSsd = 0;
      }
    }
    Volume->Record.StripSize = SimDefaultStrip(Volume->Level, Disks, AllSsd);
  }
  // Volumes take their room in the order they are numbered.
  UINT64 Used = 0;
  for (UINT8 V = 0; V < Index; V++) {
    if (Model->Volumes[V].Record.Array == Volume->Record.Array) {
      Used += Model->Volumes[V].DiskBlocks;
    }
  }
  // Room is counted in blocks per member disk, not in volume totals. The comparison keeps the
  // unsigned subtraction from wrapping.
  UINT64 Free = Array->DiskBlocks > Used ? Array->DiskBlocks - Used : 0;
  UINT8 Data = SimDataDisks(Volume->Level, Disks);
  // The volume's size is spread over its data disks and rounded up: 1001 blocks on a three-disk
  // RAID 5 (Data = 2) take 501 on each disk. Without a size the volume takes all the room left,
  // which still fails below when that is 0.
  UINT64 Want = Volume->ScenarioBlocks == 0 ? Free : (Volume->ScenarioBlocks + Data - 1) / Data;
  if (Want == 0 || Want > Free) {
    return SimFailLine(Finish, Volume->Line, "size", "more than the room left on its array");
  }
  Volume->DiskBlocks = Want;
  if (Volume->Level == RAID_LEVEL_QMV) {
    UINT8 First = SIM_NONE;
    UINT8 Second = SIM_NONE;
    for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
      if ((Array->DiskMask >> S) & 1) {
        *(First == SIM_NONE ? &First : &Second) = S;
      }
    }
    // A role not given gets the disk the other role does not hold. With disks 0 and 1 and only
    // Master = 1 given, Recovery becomes 0; with neither given, Master is 0 and Recovery 1. Master
    // must be settled first, as the next line reads it.
    Volume->Master = Volume->Master == SIM_NONE ? (Volume->Recovery == First ? Second : First) : Volume->Master;
    Volume->Recovery = Volume->Recovery == SIM_NONE ? (Volume->Master == First ? Second : First) : Volume->Recovery;
    // A disk reset since may have left the array; no more than are missing.
    const UINT8 Roles[2] = {Volume->Master, Volume->Recovery};
    UINT8 Absent = 0;
    // Counts the roles whose disk is not in the array. With disk 0 left, Missing = 1, Master = 0
    // and Recovery = 2, Absent is 1 and the volume is accepted. SIM_NONE is tested first so that
    // it is not used as a shift count.
    for (UINT8 Disk : Roles) {
      Absent += Disk == SIM_NONE || ((Array->DiskMask >> Disk) & 1) == 0;
    }
    if (Volume->Master == SIM_NONE || Volume->Recovery == SIM_NONE || Volume->Master == Volume->Recovery ||
        Absent > Array->Missing) {
      return SimFailLine(Finish, Volume->Line, "master", "master and recovery are the two disks of the volume");
    }
  }
  return 1;
}

static BOOLEAN SimFinishAcceleration(SIM_FINISH* Finish) {
  SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  // Runs after the volumes are all counted, because a cache volume may have a higher number than
  // the volume that names it.
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    UINT8 Cache = Model->Volumes[V].CacheVolume;
    if (Cache == SIM_NONE) {
      continue;
    }
    if (Cache >= Model->VolumeCount || Cache == V || Model->Volumes[Cache].CacheVolume != SIM_NONE ||
        SimCacheOwner(Model, V) != SIM_NONE) {
      return SimFailLine(Finish, Model->Volumes[V].Line, "cache_volume", "must name another volume, not in acceleration");
    }
    // Two volumes may not name the same cache; the higher-numbered one is reported.
    for (UINT8 W = 0; W < V; W++) {
      if (Model->Volumes[W].CacheVolume == Cache) {
        return SimFailLine(Finish, Model->Volumes[V].Line, "cache_volume", "that volume caches another one");
      }
    }
  }
  return 1;
}

static BOOLEAN SimFinishQuenta(SIM_FINISH* Finish) {
  SIM_MODEL* Model = &gSimWorking[Finish->Instance];
  SIM_QUENTA* Quenta = &Model->Quenta;
  if (!Quenta->Present) {
    return 1;
  }
  if (Quenta->Fast == SIM_NONE || Quenta->Slow == SIM_NONE || Quenta->Fast == Quenta->Slow) {
    return SimFailLine(Finish, Quenta->Line, "fast", "a Quenta volume needs two disks, fast and slow");
  }
  UINT64 Smallest;
  // Arrays made by SimPlaceVolume exist by now, so these two disks are checked against them as
  // well. Smallest is not used here.
  if (!SimCheckMembers(Finish, Quenta->Line, (1u << Quenta->Fast) | (1u << Quenta->Slow), &Smallest)) {
    return 0;
  }
  return 1;
}

static BOOLEAN SimFinishInstance(SIM_FINISH* Finish) {
  UINT8 I = Finish->Instance;
  SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[I];
  SIM_MODEL* Model = &gSimWorking[I];
  UINT8 Highest = 0;
  // Unlike arrays and volumes, disks may leave gaps: sections 0 and 3 alone give Highest = 4.
  // DiskSlots must be settled before the arrays, since SimCheckMembers tests disks against it.
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if ((gSimLoad.DisksSeen[I] >> S) & 1) {
      Highest = static_cast<UINT8>(S + 1);
    }
  }
  if (!Config->DiskSlotsGiven) {
    Config->DiskSlots = Highest;
  } else if (Config->DiskSlots < Highest) {
    return SimFailLine(Finish, gSimLoad.DiskSlotsLine[I], "disk_slots", "fewer slots than [disk] sections");
  }
  if (!SimFinishArrays(Finish)) {
    return 0;
  }
  UINT8 AfterGap;
  UINT8 Volumes = SimCountSections(gSimLoad.VolumesSeen[I], &AfterGap);
  if (AfterGap != SIM_NONE) {
    return SimFailLine(Finish, Model->Volumes[AfterGap].Line, "[volume]", "volumes are numbered from 0 without gaps");
  }
  Model->VolumeCount = 0;
  for (UINT8 V = 0; V < Volumes; V++) {
    if (!SimFinishVolume(Finish, V)) {
      return 0;
    }
    Model->VolumeCount++;
  }
  if (!SimFinishAcceleration(Finish) || !SimFinishQuenta(Finish)) {
    return 0;
  }
  // The refresh comes before the copy so that the committed state includes what it changes. An
  // instance committed here stays so even if a later one fails.
  SimRefresh(I);
  gSimCommitted[I] = gSimWorking[I];
  return 1;
}

BOOLEAN SimFinishScenario(SIM_ERROR* Error, const CHAR8* File) {
  SIM_FINISH Finish = {Error, File, 0};
  // Instance 0 is there unless a scenario says otherwise; the others once
  // they are written. They count from 0 without gaps.
  gSimConfig.Instances[0].Seen = 1;
  UINT8 Count = 0;
  while (Count < SIM_MAX_INSTANCES && gSimConfig.Instances[Count].Seen && gSimConfig.Instances[Count].Present) {
    Count++;
  }
  // With instances 0 and 2 present, Count is 1 and instance 2 is refused. An absent instance 0
  // likewise rules out every other one.
  for (UINT8 I = Count; I < SIM_MAX_INSTANCES; I++) {
    if (gSimConfig.Instances[I].Seen && gSimConfig.Instances[I].Present) {
      return SimFailLine(&Finish, gSimLoad.InstanceLine[I], "[instance]",
                         "instances are numbered from 0 without gaps or absent ones");
    }
  }
  gSimConfig.InstanceCount = Count;
  for (UINT8 I = 0; I < Count; I++) {
    Finish.Instance = I;
    if (!SimFinishInstance(&Finish)) {
      return 0;
    }
  }
  SimBuildProtocols();
  return 1;
}
