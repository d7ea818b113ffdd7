// The arrays, volumes and Quenta volume of one instance as scenario
// sections: each record as the driver filled it, and the model's own keys
// (members, level, size, acceleration pairs, recovery modes) read back from
// the records so that the copy's model can place them.
#include "../console/text.h"
#include "capture.h"

#define COUNT_OF(Table) (sizeof(Table) / sizeof((Table)[0]))

// Longest Quenta volume name the scenario reader takes.
#define CAPTURE_QUENTA_NAME_MAX 43

// A scenario's volumes count from 0 without gaps, each with a name of its
// own that a scenario text can hold: the leading volumes the driver answers
// for with such a name are kept, and the count is pinned when that leaves
// some out.
// (The tool never tests GetVolumeInfo's status, and neither does this.)
UINT8 CaptureKeptVolumes(CAPTURE_RUN* Run, decltype(RAID_CONFIG_PROTOCOL::GetVolumeInfo) GetVolumeInfo, UINT8 Count,
                         RAID_VOLUME_INFO* Volumes) {
  for (UINT8 V = 0; V < Count; V++) {
    const CHAR8* Why = nullptr;
    (void)GetVolumeInfo(V, &Volumes[V]);
    const CHAR8* Name = Volumes[V].Name;
    BOOLEAN Writable = Name[0] != '\0';
    for (UINTN C = 0; C < sizeof(Volumes[V].Name) && Name[C] != '\0' && Writable; C++) {
      Writable = CaptureTextChar(static_cast<UINT8>(Name[C]));
    }
    if (!Writable) {
      Why = "none, or a text the scenario format cannot hold; nor is any volume after it kept";
    }
    for (UINT8 W = 0; W < V && Why == nullptr; W++) {
      if (!SimIsMemberName(Volumes[V].Name) &&
          CompareText(Volumes[V].Name, Volumes[W].Name, sizeof(Volumes[V].Name)) == 0) {
        Why = "the name of another volume; nor is any volume after it kept";
      }
    }
    if (Why != nullptr) {
      CaptureNote(Run, "volume", V, "name", Why);
      return V;
    }
  }
  return Count;
}

// An array's members are the present member disks whose record names it. Members
// lost since the array was made show only in a degraded state: at least
// one, or as many as its first volume's level lacks.
VOID CaptureArrays(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
                          const RAID_DISK_INFO* Disks, const RAID_VOLUME_INFO* Volumes) {
  auto GetArrayInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetArrayInfo>(Interface);
  auto GetMinDiskCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetMinDiskCount>(Interface);
  for (UINT8 A = 0; A < Seen->ArrayCount; A++) {
    RAID_ARRAY_INFO Array;
    FillBytes(&Array, 0, sizeof(Array));
    if (GetArrayInfo != nullptr) {
      (void)GetArrayInfo(A, &Array);  // the tool never tests this status either
    }
    UINT32 Mask = 0;
    for (UINT8 S = 0; S < Seen->DiskSlots; S++) {
      if (Disks[S].DeviceId != DEVICE_ID_NONE && Disks[S].Array == A && Disks[S].Membership == DISK_MEMBERSHIP_MEMBER) {
        Mask |= 1u << S;
      }
    }
    if (Mask == 0) {
      // A scenario's arrays have members and no gaps: the count is pinned.
      CaptureNote(Run, "array", A, "disks", "no present member disk names it, nor any array after it");
      Seen->ArrayCount = A;
      return;
    }
    SimPutSection(&Run->Out, "array", A, 1);
    SimPutMaskLine(&Run->Out, "disks", Mask);
    UINT8 Missing = 0;
    if (Array.State != 0) {
      UINT8 Present = 0;
      for (UINT32 Bits = Mask; Bits != 0; Bits &= Bits - 1) {
        Present++;
      }
      UINT8 Needed = 0;
      for (UINT8 V = 0; V < Seen->VolumeCount && GetMinDiskCount != nullptr; V++) {
        if (Volumes[V].Array == A && Needed == 0) {
          Needed = GetMinDiskCount(Volumes[V].RaidLevel);
        }
      }
      Missing = Needed > Present + 1 ? static_cast<UINT8>(Needed - Present) : 1;
    }
    SimPutNumberLine(&Run->Out, "missing", Missing);
    Seen->ArrayMasks[A] = Mask;
    Seen->ArrayMissing[A] = Missing;
    CapturePutRecordFields(Run, kSimArrayFields, COUNT_OF(kSimArrayFields), &Array, "array", A, 0);
  }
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

// The level the copy's model gives the volume: the record's own when it is
// one the model knows and suits the array, else a known level among its
// bits, else any known level the driver accepts for the array's disk count
// (the record's value is kept for the reports either way).
static UINT32 ModelLevel(RAID_CONFIG_PROTOCOL* Interface, UINT32 RaidLevel, UINT8 Disks) {
  auto CheckDiskCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::CheckDiskCount>(Interface);
  auto Suits = [&](UINT32 Level) { return CheckDiskCount == nullptr || CheckDiskCount(Disks, Level) == 0; };
  if (CaptureIsKnownLevel(RaidLevel) && Suits(RaidLevel)) {
    return RaidLevel;
  }
  for (UINT32 Level : kCaptureLevels) {
    if ((RaidLevel & Level) != 0 && Suits(Level)) {
      return Level;
    }
  }
  for (UINT32 Level : kCaptureLevels) {
    if (Suits(Level)) {
      return Level;
    }
  }
  return RaidLevel;
}

// Acceleration pairs: both volumes of a pair are accelerated, and the one
// the reports hide is the cache; the n-th such cache serves the n-th
// volume shown.
static VOID PairAccelerated(RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                            const RAID_VOLUME_INFO* Volumes, UINT8* Hidden, UINT8* CacheOf, UINT8* IsCache) {
  auto IsHidden = CaptureSlot<&RAID_CONFIG_PROTOCOL::IsHiddenVolume>(Interface);
  auto IsAccelerated = CaptureSlot<&RAID_CONFIG_PROTOCOL::IsVolumeAccelerated>(Interface);
  UINT8 Owners[SIM_MAX_VOLUMES];
  UINT8 Caches[SIM_MAX_VOLUMES];
  UINT8 OwnerCount = 0;
  UINT8 CacheCount = 0;
  for (UINT8 V = 0; V < Seen->VolumeCount; V++) {
    Hidden[V] = IsHidden != nullptr && IsHidden(&Volumes[V]) != 0;
    CacheOf[V] = SIM_NONE;
    IsCache[V] = 0;
    if (IsAccelerated != nullptr && IsAccelerated(&Volumes[V]) != 0) {
      if (Hidden[V]) {
        Caches[CacheCount++] = V;
      } else {
        Owners[OwnerCount++] = V;
      }
    }
  }
  for (UINT8 P = 0; P < OwnerCount && P < CacheCount; P++) {
    CacheOf[Owners[P]] = Caches[P];
    IsCache[Caches[P]] = 1;
  }
}

// A volume takes its room on its array in the order volumes are numbered;
// a size past what the array's smallest disk holds is cut to what is left
// (the record's own size is kept for the reports).
static VOID PutVolumeSize(CAPTURE_RUN* Run, UINT8 V, const RAID_VOLUME_INFO* Volume, UINT32 Level, UINT8 Disks,
                          UINT64 Room, UINT64* Used) {
  UINT8 Data = DataDisks(Level, Disks);
  UINT64 Want = (Volume->TotalBlocks + Data - 1) / Data;
  UINT64 Left = Room > *Used ? Room - *Used : 0;
  SIM_OUT* Out = &Run->Out;
  if (Volume->TotalBlocks == 0 || Want > Left) {
    CaptureNote(Run, "volume", V, "size", "more than its array's disks hold; the copy takes what is left");
    SimPutLine(Out, "size", "max");
    *Used = Room;
    return;
  }
  *Used += Want;
  SimPut(Out, "size = ");
  SimPutDecimal(Out, Volume->TotalBlocks);
  SimPut(Out, " blocks\n");
}

VOID CaptureVolumes(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
                           const RAID_DISK_INFO* Disks, const RAID_VOLUME_INFO* Volumes) {
  auto IsActionValid = CaptureSlot<&RAID_CONFIG_PROTOCOL::IsRecoveryActionValid>(Interface);
  auto GetCodeText = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetCodeText>(Interface);
  UINT8 Hidden[SIM_MAX_VOLUMES];
  UINT8 CacheOf[SIM_MAX_VOLUMES];
  UINT8 IsCache[SIM_MAX_VOLUMES];
  UINT64 Used[SIM_MAX_ARRAYS] = {};
  PairAccelerated(Interface, Seen, Volumes, Hidden, CacheOf, IsCache);
  for (UINT8 V = 0; V < Seen->VolumeCount; V++) {
    const RAID_VOLUME_INFO* Volume = &Volumes[V];
    SIM_OUT* Out = &Run->Out;
    if (Volume->Array >= Seen->ArrayCount) {
      // Volumes count from 0 without gaps as well: the count is pinned.
      CaptureNote(Run, "volume", V, "array", "names no array the copy holds; nor is any volume after it kept");
      Seen->VolumeCount = V;
      return;
    }
    SimPutSection(Out, "volume", V, 1);
    UINT32 Mask = Seen->ArrayMasks[Volume->Array];
    UINT8 Count = Seen->ArrayMissing[Volume->Array];
    UINT64 Room = ~0ull;
    for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
      if ((Mask >> S) & 1) {
        Count++;
        Room = Disks[S].TotalBlks < Room ? Disks[S].TotalBlks : Room;
      }
    }
    UINT32 Level = ModelLevel(Interface, Volume->RaidLevel, Count);
    if (!CaptureIsKnownLevel(Level)) {
      CaptureNote(Run, "volume", V, "level", "not a RAID level the simulated controller models");
    }
    SimPutNumberLine(Out, "level", Level);
    SimPutNumberLine(Out, "array", Volume->Array);
    PutVolumeSize(Run, V, Volume, Level, Count, Room, &Used[Volume->Array]);
    CapturePutRecordFields(Run, kSimVolumeFields, COUNT_OF(kSimVolumeFields), Volume, "volume", V, 0);
    if (Hidden[V] && !IsCache[V] && !SimIsMemberName(Volume->Name)) {
      SimPutYesNoLine(Out, "hidden", 1);
    }
    if (CacheOf[V] != SIM_NONE) {
      SimPutNumberLine(Out, "cache_volume", CacheOf[V]);
      const CHAR8* Mode = GetCodeText != nullptr ? GetCodeText(Volume->CacheModeCode) : nullptr;
      BOOLEAN Enhanced = Mode != nullptr && CompareTextNoCase(Mode, "enh", 3) == 0;
      SimPutLine(Out, "cache_mode", Enhanced ? "enhanced" : "maximized");
      SimPutYesNoLine(Out, "dirty", Volume->CacheDirty != 0);
    }
    if (Level == RAID_LEVEL_QMV && IsActionValid != nullptr) {
      BOOLEAN MasterValid = IsActionValid(V, 3) != 0;
      BOOLEAN RecoveryValid = IsActionValid(V, 2) != 0;
      const CHAR8* Mode = MasterValid == RecoveryValid ? "continuous" : (MasterValid ? "recovery" : "master");
      SimPutLine(Out, "recovery_mode", Mode);
    }
    CaptureRememberCode(Seen, Volume->StateCode);
    CaptureRememberCode(Seen, Volume->RaidLevelCode);
    CaptureRememberCode(Seen, Volume->CacheModeCode);
    CaptureRememberCode(Seen, Volume->CacheDetailCode);
  }
}

// The Quenta volume's two drives are the present disks in no array that
// are neither free nor members: the solid-state one is the fast drive.
VOID CaptureQuenta(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                          const RAID_DISK_INFO* Disks) {
  auto GetQuentaVolumeInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetQuentaVolumeInfo>(Interface);
  QUENTA_VOLUME_INFO Quenta;
  FillBytes(&Quenta, 0, sizeof(Quenta));
  if (GetQuentaVolumeInfo == nullptr || GetQuentaVolumeInfo(&Quenta) != 0) {
    return;
  }
  UINT8 Fast = SIM_NONE;
  UINT8 Slow = SIM_NONE;
  UINT8 Found = 0;
  for (UINT8 S = 0; S < Seen->DiskSlots; S++) {
    const RAID_DISK_INFO* Disk = &Disks[S];
    BOOLEAN Joined = Disk->DeviceId != DEVICE_ID_NONE && Disk->Array == SIM_NONE &&
                     Disk->Membership != DISK_MEMBERSHIP_FREE && Disk->Membership != DISK_MEMBERSHIP_MEMBER;
    if (Joined) {
      Found++;
      *(Disk->IsSsd != 0 && Fast == SIM_NONE ? &Fast : &Slow) = S;
    }
  }
  SimPutSection(&Run->Out, "quenta", 0, 0);
  if (Found != 2 || Fast == SIM_NONE || Slow == SIM_NONE) {
    CaptureNote(Run, "quenta", 0xFFFFFFFFu, "fast", "its fast and slow drives cannot be told from the disks");
    SimPutYesNoLine(&Run->Out, "present", 0);
    return;
  }
  SimPutNumberLine(&Run->Out, "fast", Fast);
  SimPutNumberLine(&Run->Out, "slow", Slow);
  CapturePutRecordFields(Run, kSimQuentaFields, COUNT_OF(kSimQuentaFields), &Quenta, "quenta", 0xFFFFFFFFu,
                  CAPTURE_QUENTA_NAME_MAX);
}
