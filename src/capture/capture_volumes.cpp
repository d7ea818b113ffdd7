// The arrays, volumes and Quenta volume of one instance as scenario
// sections: each record as the driver filled it, and the model's own keys
// (members, level, size, acceleration pairs, recovery modes) read back from
// the records so that the copy's model can place them.
#include "format/scenario_text.h"
#include "frame/text.h"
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
      if (!SimSharesMemberName(Volumes[V].Name) &&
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

// An array's members are the present member disks whose record names it;
// its lost members, its room on each disk and its volumes' shares of it
// are read back from the sizes (capture_geometry.cpp).
VOID CaptureArrays(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                   const RAID_VOLUME_INFO* Volumes) {
  auto GetArrayInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetArrayInfo>(Interface);
  for (UINT8 A = 0; A < Seen->ArrayCount; A++) {
    RAID_ARRAY_INFO Array;
    FillBytes(&Array, 0, sizeof(Array));
    if (GetArrayInfo != nullptr) {
      (void)GetArrayInfo(A, &Array);  // the tool never tests this status either
    }
    UINT32 Mask = 0;
    UINT64 Smallest = ~0ull;
    for (UINT8 S = 0; S < Seen->DiskSlots; S++) {
      if (Disks[S].DeviceId != DEVICE_ID_NONE && Disks[S].Array == A && Disks[S].Membership == DISK_MEMBERSHIP_MEMBER) {
        Mask |= 1u << S;
        Smallest = Disks[S].TotalBlks < Smallest ? Disks[S].TotalBlks : Smallest;
      }
    }
    if (Mask == 0) {
      // A scenario's arrays have members and no gaps: the count is pinned.
      CaptureNote(Run, "array", A, "disks", "no present member disk names it, nor any array after it");
      Seen->ArrayCount = A;
      return;
    }
    Seen->ArrayMasks[A] = Mask;
    CapturePlanArray(Interface, Seen, A, &Array, Disks, Volumes);
    SimPutSection(&Run->Out, "array", A, 1);
    SimPutMaskLine(&Run->Out, "disks", Mask);
    if (Seen->ArrayBlocks[A] != Smallest) {
      SimPutNumberLine(&Run->Out, "disk_blocks", Seen->ArrayBlocks[A]);
    }
    SimPutNumberLine(&Run->Out, "missing", Seen->ArrayMissing[A]);
    CapturePutRecordFields(Run, kSimArrayFields, COUNT_OF(kSimArrayFields), &Array, "array", A, 0);
  }
}

static BOOLEAN OnCacheDisks(RAID_CONFIG_PROTOCOL* Interface, const RAID_DISK_INFO* Disks, UINT32 Mask) {
  auto IsCacheDisk = RaidOperation<&RAID_CONFIG_PROTOCOL::IsCacheDisk>(Interface);
  for (UINT8 S = 0; S < SIM_MAX_DISKS && IsCacheDisk != nullptr; S++) {
    if (((Mask >> S) & 1) != 0 && IsCacheDisk(&Disks[S]) == 0) {
      return 0;
    }
  }
  return IsCacheDisk != nullptr && Mask != 0;
}

static BOOLEAN OnSolidStateOnly(const RAID_DISK_INFO* Disks, UINT32 Mask) {
  for (UINT8 S = 0; S < SIM_MAX_DISKS; S++) {
    if (((Mask >> S) & 1) != 0 && Disks[S].IsSsd == 0) {
      return 0;
    }
  }
  return Mask != 0;
}

// Both volumes of a pair carry the pair's cache mode and state.
static BOOLEAN SamePair(const RAID_VOLUME_INFO* A, const RAID_VOLUME_INFO* B) {
  return A->CacheModeCode == B->CacheModeCode && A->CacheDetailCode == B->CacheDetailCode &&
         A->CacheState == B->CacheState && A->CacheDirty == B->CacheDirty;
}

// Acceleration pairs, as the driver answers them. Both volumes of a pair
// are accelerated; the caches are the half of them with the most signs of
// a cache: on disks the driver calls cache disks first, then hidden, then
// on solid-state disks alone (a later index wins a tie). Each accelerated
// volume is paired with the first cache left whose record carries its cache
// mode and state, or else the first cache left: the driver tells no more
// of which cache serves which volume.
static VOID PairAccelerated(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                            UINT8 Kept, const RAID_DISK_INFO* Disks, const RAID_VOLUME_INFO* Volumes,
                            UINT8* Hidden, UINT8* CacheOf, UINT8* IsCache) {
  auto IsHidden = RaidOperation<&RAID_CONFIG_PROTOCOL::IsHiddenVolume>(Interface);
  auto IsAccelerated = RaidOperation<&RAID_CONFIG_PROTOCOL::IsVolumeAccelerated>(Interface);
  UINT8 Accelerated[SIM_MAX_VOLUMES] = {};
  UINT8 Signs[SIM_MAX_VOLUMES] = {};
  UINT8 Count = 0;
  for (UINT8 V = 0; V < Kept; V++) {
    Hidden[V] = IsHidden != nullptr && IsHidden(&Volumes[V]) != 0;
    CacheOf[V] = SIM_NONE;
    IsCache[V] = 0;
    if (IsAccelerated != nullptr && IsAccelerated(&Volumes[V]) != 0) {
      UINT32 Mask = Volumes[V].Array < Seen->ArrayCount ? Seen->ArrayMasks[Volumes[V].Array] : 0;
      Accelerated[V] = 1;
      Signs[V] = static_cast<UINT8>(4 * OnCacheDisks(Interface, Disks, Mask) + 2 * Hidden[V] +
                                    OnSolidStateOnly(Disks, Mask));
      Count++;
    }
  }
  for (UINT8 Pick = 0; Pick < Count / 2; Pick++) {
    UINT8 Best = SIM_NONE;
    for (UINT8 V = 0; V < Kept; V++) {
      if (Accelerated[V] && !IsCache[V] && (Best == SIM_NONE || Signs[V] >= Signs[Best])) {
        Best = V;
      }
    }
    IsCache[Best] = 1;
  }
  UINT8 Taken[SIM_MAX_VOLUMES] = {};
  for (UINT8 Owner = 0; Owner < Kept; Owner++) {
    if (!Accelerated[Owner] || IsCache[Owner]) {
      continue;
    }
    for (UINT8 Pass = 0; Pass < 2 && CacheOf[Owner] == SIM_NONE; Pass++) {
      for (UINT8 C = 0; C < Kept && CacheOf[Owner] == SIM_NONE; C++) {
        if (IsCache[C] && !Taken[C] && (Pass == 1 || SamePair(&Volumes[Owner], &Volumes[C]))) {
          CacheOf[Owner] = C;
          Taken[C] = 1;
        }
      }
    }
    if (CacheOf[Owner] == SIM_NONE) {
      CaptureNote(Run, "volume", Owner, "cache_volume", "accelerated, but no cache volume is left to pair it with");
    }
  }
}

static UINT8 LowestSlot(UINT32 Mask) {
  UINT8 S = 0;
  while (S < SIM_MAX_DISKS - 1 && ((Mask >> S) & 1) == 0) {
    S++;
  }
  return S;
}

// A recovery volume's mode, from the switch the driver offers: the one it
// does not offer is the mode already on. With both disks there the copy
// takes the first as the master (the answers do not tell them apart). With
// one disk lost, the disk left is the one whose switch is offered, or, when
// neither is, the master enabled alone; the lost one is given a slot
// outside the array.
static VOID PutRecoveryKeys(SIM_OUT* Out, RAID_CONFIG_PROTOCOL* Interface, UINT8 V, UINT32 Mask) {
  auto IsActionValid = RaidOperation<&RAID_CONFIG_PROTOCOL::IsRecoveryActionValid>(Interface);
  BOOLEAN MasterValid = IsActionValid != nullptr && IsActionValid(V, 3) != 0;
  BOOLEAN RecoveryValid = IsActionValid != nullptr && IsActionValid(V, 2) != 0;
  if ((Mask & (Mask - 1)) != 0) {
    if (IsActionValid != nullptr) {
      const CHAR8* Mode = MasterValid == RecoveryValid ? "continuous" : (MasterValid ? "recovery" : "master");
      SimPutLine(Out, "recovery_mode", Mode);
    }
    return;
  }
  UINT8 Left = LowestSlot(Mask);
  UINT8 Lost = LowestSlot(~Mask);
  BOOLEAN LeftIsRecovery = RecoveryValid && !MasterValid;
  SimPutNumberLine(Out, "master", LeftIsRecovery ? Lost : Left);
  SimPutNumberLine(Out, "recovery", LeftIsRecovery ? Left : Lost);
  SimPutLine(Out, "recovery_mode", MasterValid || RecoveryValid ? "continuous" : "master");
}

VOID CaptureVolumes(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen, const RAID_DISK_INFO* Disks,
                    const RAID_VOLUME_INFO* Volumes) {
  auto GetCodeText = RaidOperation<&RAID_CONFIG_PROTOCOL::GetCodeText>(Interface);
  UINT8 Hidden[SIM_MAX_VOLUMES];
  UINT8 CacheOf[SIM_MAX_VOLUMES];
  UINT8 IsCache[SIM_MAX_VOLUMES];
  // Pairs are made among the volumes the copy keeps: a cache left out
  // takes its acceleration with it.
  UINT8 Kept = 0;
  while (Kept < Seen->VolumeCount && Volumes[Kept].Array < Seen->ArrayCount && Seen->VolumeShares[Kept] != 0) {
    Kept++;
  }
  PairAccelerated(Run, Interface, Seen, Kept, Disks, Volumes, Hidden, CacheOf, IsCache);
  for (UINT8 V = 0; V < Seen->VolumeCount; V++) {
    const RAID_VOLUME_INFO* Volume = &Volumes[V];
    SIM_OUT* Out = &Run->Out;
    // Volumes count from 0 without gaps as well: the count is pinned.
    if (Volume->Array >= Seen->ArrayCount) {
      CaptureNote(Run, "volume", V, "array", "names no array the copy holds; nor is any volume after it kept");
      Seen->VolumeCount = V;
      return;
    }
    if (Seen->VolumeShares[V] == 0) {
      CaptureNote(Run, "volume", V, "size", "its array has no room left for it; nor is any volume after it kept");
      Seen->VolumeCount = V;
      return;
    }
    SimPutSection(Out, "volume", V, 1);
    UINT32 Mask = Seen->ArrayMasks[Volume->Array];
    UINT8 Count = Seen->ArrayMissing[Volume->Array];
    for (UINT32 Bits = Mask; Bits != 0; Bits &= Bits - 1) {
      Count++;
    }
    UINT32 Level = Seen->VolumeLevels[V];
    if (!CaptureIsKnownLevel(Level)) {
      CaptureNote(Run, "volume", V, "level", "not a RAID level the simulated controller models");
    }
    SimPutNumberLine(Out, "level", Level);
    SimPutNumberLine(Out, "array", Volume->Array);
    BOOLEAN Own = 1;
    UINT64 Size = CaptureVolumeSize(Seen, V, Volume, Count, &Own);
    if (!Own) {
      CaptureNote(Run, "volume", V, "size", "more than its array holds; the copy gives it what its disks show used");
    }
    SimPut(Out, "size = ");
    SimPutDecimal(Out, Size);
    SimPut(Out, " blocks\n");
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
    if (Level == RAID_LEVEL_QMV) {
      PutRecoveryKeys(Out, Interface, V, Mask);
    }
    CaptureRememberCode(Seen, Volume->StateCode);
    CaptureRememberCode(Seen, Volume->RaidLevelCode);
    CaptureRememberCode(Seen, Volume->CacheModeCode);
    CaptureRememberCode(Seen, Volume->CacheDetailCode);
  }
}

// The driver's answer to IsCacheDisk for every present disk, for the
// [answers] section: the status report asks it of each member disk of an
// accelerated volume's array.
VOID CaptureCacheDiskAnswers(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                             const RAID_DISK_INFO* Disks) {
  auto IsCacheDisk = RaidOperation<&RAID_CONFIG_PROTOCOL::IsCacheDisk>(Interface);
  for (UINT8 S = 0; S < Seen->DiskSlots && IsCacheDisk != nullptr; S++) {
    if (Disks[S].DeviceId != DEVICE_ID_NONE) {
      SimPut(&Run->Out, "IsCacheDisk ");
      SimPutDecimal(&Run->Out, Disks[S].DeviceId);
      SimPut(&Run->Out, " = ");
      SimPutDecimal(&Run->Out, IsCacheDisk(&Disks[S]));
      SimPut(&Run->Out, "\n");
    }
  }
}

// The Quenta volume's two drives are the present disks in no array that
// are neither free nor members: the solid-state one is the fast drive.
VOID CaptureQuenta(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
                          const RAID_DISK_INFO* Disks) {
  auto GetQuentaVolumeInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetQuentaVolumeInfo>(Interface);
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
