// One driver instance written as scenario sections: its settings, every
// disk slot, the arrays, the volumes and the Quenta volume, each record
// field as the driver filled it, and the model's own keys read back from
// those fields so that later changes on the copy act as on the machine.
#include "../console/pool_memory.h"
#include "../console/text.h"
#include "capture.h"

#define COUNT_OF(Table) (sizeof(Table) / sizeof((Table)[0]))

// Longest texts the scenario reader takes in these fields.
#define CAPTURE_NAME_MAX 31
#define CAPTURE_MODEL_MAX 40
#define CAPTURE_QUENTA_NAME_MAX 43

VOID CaptureNote(CAPTURE_RUN* Run, const CHAR8* Where, UINT32 Index, const CHAR8* Field, const CHAR8* Why) {
  SimPut(&Run->Out, "# not captured: ");
  SimPut(&Run->Out, Where);
  if (Index != 0xFFFFFFFFu) {
    SimPut(&Run->Out, " ");
    SimPutDecimal(&Run->Out, Index);
  }
  SimPut(&Run->Out, " ");
  SimPut(&Run->Out, Field);
  SimPut(&Run->Out, ": ");
  SimPut(&Run->Out, Why);
  SimPut(&Run->Out, "\n");
  Run->Problems++;
}

BOOLEAN CaptureTextFits(const CHAR8* Text, UINTN Limit) {
  if (Text == nullptr) {
    return 0;
  }
  for (UINTN I = 0; I < Limit; I++) {
    UINT8 Char = static_cast<UINT8>(Text[I]);
    if (Char == 0) {
      return 1;
    }
    if (Char < 0x20 || Char == '"' || Char == 0x7F) {
      return 0;
    }
  }
  return 0;
}

// Every field of a record table as the driver filled it. A text field that
// the format cannot hold (too long for the reader, or holding a double
// quote or a control byte) becomes a note instead.
static VOID PutRecordFields(CAPTURE_RUN* Run, const SIM_FIELD* Table, UINTN Count, const VOID* Record,
                            const CHAR8* Where, UINT32 Index, UINTN TextMax) {
  for (UINTN I = 0; I < Count; I++) {
    const SIM_FIELD* Field = &Table[I];
    if (Field->Kind == SIM_KIND_TEXT || Field->Kind == SIM_KIND_TEXT_FULL) {
      const CHAR8* Text = static_cast<const CHAR8*>(Record) + Field->Offset;
      UINTN Limit = Field->Kind == SIM_KIND_TEXT_FULL ? Field->Width : TextMax;
      UINTN Length = SimTextLength(Text, Field->Width);
      BOOLEAN Fits = Length <= Limit;
      for (UINTN C = 0; C < Length && Fits; C++) {
        UINT8 Char = static_cast<UINT8>(Text[C]);
        Fits = Char >= 0x20 && Char != '"' && Char != 0x7F;
      }
      if (!Fits) {
        CaptureNote(Run, Where, Index, Field->Key, "a text the scenario format cannot hold");
        continue;
      }
    }
    SimPutFields(&Run->Out, Field, 1, Record, ~0u, 0);
  }
}

static BOOLEAN IsKnownLevel(UINT32 Level) {
  for (UINT32 Each : kCaptureLevels) {
    if (Each == Level) {
      return 1;
    }
  }
  return 0;
}

static VOID RememberCode(CAPTURE_SEEN* Seen, UINT32 Code) {
  for (UINT8 I = 0; I < Seen->CodeCount; I++) {
    if (Seen->Codes[I] == Code) {
      return;
    }
  }
  if (Seen->CodeCount < COUNT_OF(Seen->Codes)) {
    Seen->Codes[Seen->CodeCount++] = Code;
  }
}

// A driver without GetDiskCount still answers GetDiskInfo: its slots are
// the leading ones it answers for.
static UINT8 ProbeDiskSlots(RAID_CONFIG_PROTOCOL* Interface, RAID_DISK_INFO* Scratch) {
  auto GetDiskInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
  UINT8 Slots = 0;
  while (GetDiskInfo != nullptr && Slots < SIM_MAX_DISKS && GetDiskInfo(Slots, Scratch) == 0) {
    Slots++;
  }
  return Slots;
}

static VOID CaptureSettings(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index, CAPTURE_SEEN* Seen,
                            RAID_DISK_INFO* Scratch) {
  SIM_OUT* Out = &Run->Out;
  SimPutSection(Out, "instance", Index, 1);
  const CHAR8* Name = Interface->InterfaceSize >= 16 ? Interface->Name : nullptr;
  if (CaptureTextFits(Name, CAPTURE_NAME_MAX + 1)) {
    SimPut(Out, "name = \"");
    SimPut(Out, Name);
    SimPut(Out, "\"\n");
  } else {
    CaptureNote(Run, "instance", Index, "name", "missing, too long, or a text the scenario format cannot hold");
  }
  SimPutNumberLine(Out, "protocol_version", Interface->ProtocolVersion);
  SimPutNumberLine(Out, "interface_size", Interface->InterfaceSize);
  SimPutYesNoLine(Out, "captured", 1);

  auto GetVersionTable = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetVersionTable>(Interface);
  const RAID_VERSION_TABLE* Table = GetVersionTable != nullptr ? GetVersionTable(Interface) : nullptr;
  if (Table != nullptr) {
    UINT32 Entries[VERSION_TABLE_ENTRIES];
    for (UINTN I = 0; I < VERSION_TABLE_ENTRIES; I++) {
      Entries[I] = Table->Entry[I];
    }
    SimPutListLine(Out, "version_table", Entries, VERSION_TABLE_ENTRIES);
  } else if (GetVersionTable != nullptr) {
    SimPutLine(Out, "version_table", "none");
  }

  auto IsFeatureSupported = CaptureSlot<&RAID_CONFIG_PROTOCOL::IsFeatureSupported>(Interface);
  UINT32 Features[32];
  UINTN FeatureCount = 0;
  for (UINT32 Feature = 0; Feature < 32 && IsFeatureSupported != nullptr; Feature++) {
    if (IsFeatureSupported(Feature) != 0) {
      Features[FeatureCount++] = Feature;
    }
  }
  SimPutListLine(Out, "features", Features, FeatureCount);
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDefaultRaidLevel>(Interface)) {
    Seen->DefaultLevel = Get(Interface);
    SimPutNumberLine(Out, "default_level", Seen->DefaultLevel);
  }
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetMinVolumeSize>(Interface)) {
    SimPutNumberLine(Out, "min_volume_size", Get(Interface));
  }
  auto GetDiskCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDiskCount>(Interface);
  UINT8 Slots = GetDiskCount != nullptr ? GetDiskCount() : ProbeDiskSlots(Interface, Scratch);
  if (Slots > SIM_MAX_DISKS) {
    CaptureNote(Run, "instance", Index, "disk_slots", "more disk slots than a scenario holds; the first 32 kept");
    Slots = SIM_MAX_DISKS;
  }
  Seen->DiskSlots = Slots;
  SimPutNumberLine(Out, "disk_slots", Slots);
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::IsHibernated>(Interface)) {
    SimPutYesNoLine(Out, "hibernated", Get(Interface));
  }
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetCacheSyncLength>(Interface)) {
    SimPutNumberLine(Out, "cache_sync_length", Get(Interface));
  }
  // An operation the driver leaves out stays out of the copy.
  for (UINT8 Slot = 2; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    BOOLEAN Unused = Slot == 25 || Slot == 26 || Slot == 27 || Slot == 30 || Slot == 31;
    UINTN Offset = static_cast<UINTN>(Slot) * 8;
    if (Unused || Offset + 8 > Interface->InterfaceSize) {
      continue;
    }
    const VOID* const* Entries = reinterpret_cast<const VOID* const*>(Interface);
    if (Entries[Slot] == nullptr) {
      SimPut(Out, "pin ");
      SimPut(Out, SimSlotName(Slot));
      SimPut(Out, " = empty\n");
    }
  }
}

// The model's own keys of a disk, read back from the state its record shows.
static VOID PutDiskKeys(SIM_OUT* Out, const RAID_DISK_INFO* Disk) {
  if ((Disk->State & SPARE_DISK) != 0) {
    SimPutYesNoLine(Out, "spare", 1);
  }
  if ((Disk->State & FAILED_DISK) != 0) {
    SimPutYesNoLine(Out, "failed", 1);
  }
  if ((Disk->State & DISK_SMART_EVENT_TRIGGERED) != 0) {
    SimPutLine(Out, "smart", "triggered");
  } else if ((Disk->State & DISK_SMART_EVENT_SUPPORTED) == 0) {
    SimPutLine(Out, "smart", "none");
  }
  if ((Disk->MetadataFlags & 0x02) != 0 && Disk->Membership != DISK_MEMBERSHIP_MEMBER) {
    SimPutYesNoLine(Out, "metadata", 1);
  }
}

// A driver that answers every disk with the same failure status, and fills
// the records all the same, is held by a pin of that status; one that
// fails some slots only cannot be, and those slots are left empty.
static UINT32 UniformDiskStatus(RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen, RAID_DISK_INFO* Scratch) {
  auto GetDiskInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
  UINT32 First = 0;
  for (UINT8 S = 0; S < Seen->DiskSlots && GetDiskInfo != nullptr; S++) {
    UINT32 Status = GetDiskInfo(S, Scratch);
    if (S == 0) {
      First = Status;
    } else if (Status != First) {
      return 0;
    }
  }
  return First;
}

static VOID CaptureDisks(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
                         RAID_DISK_INFO* Disks) {
  auto GetDiskInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
  UINT32 Uniform = UniformDiskStatus(Interface, Seen, &Disks[0]);
  if (Uniform != 0) {
    SimPut(&Run->Out, "pin GetDiskInfo = status ");
    SimPutDecimal(&Run->Out, Uniform);
    SimPut(&Run->Out, "\n");
  }
  for (UINT8 S = 0; S < Seen->DiskSlots && GetDiskInfo != nullptr; S++) {
    RAID_DISK_INFO* Disk = &Disks[S];
    FillBytes(Disk, 0, sizeof(*Disk));
    UINT32 Status = GetDiskInfo(S, Disk);
    SimPutSection(&Run->Out, "disk", S, 1);
    if (Status != Uniform) {
      CaptureNote(Run, "disk", S, "GetDiskInfo", "the driver answered a failure status; the slot is left empty");
      FillBytes(Disk, 0, sizeof(*Disk));
      Disk->DeviceId = DEVICE_ID_NONE;
      Disk->Array = SIM_NONE;
    }
    if (Disk->DeviceId == DEVICE_ID_NONE) {
      SimPutYesNoLine(&Run->Out, "present", 0);
      PutRecordFields(Run, kSimDiskFields + 6, COUNT_OF(kSimDiskFields) - 6, Disk, "disk", S, 0);
      continue;
    }
    PutRecordFields(Run, kSimDiskFields, COUNT_OF(kSimDiskFields), Disk, "disk", S, CAPTURE_MODEL_MAX);
    PutDiskKeys(&Run->Out, Disk);
    Seen->DiskIds[Seen->DiskCount++] = Disk->DeviceId;
    RememberCode(Seen, Disk->StateCode);
  }
}

// An array's members are the present member disks whose record names it. Members
// lost since the array was made show only in a degraded state: at least
// one, or as many as its first volume's level lacks.
static VOID CaptureArrays(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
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
    PutRecordFields(Run, kSimArrayFields, COUNT_OF(kSimArrayFields), &Array, "array", A, 0);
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
  if (IsKnownLevel(RaidLevel) && Suits(RaidLevel)) {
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

static VOID CaptureVolumes(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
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
    if (!IsKnownLevel(Level)) {
      CaptureNote(Run, "volume", V, "level", "not a RAID level the simulated controller models");
    }
    SimPutNumberLine(Out, "level", Level);
    SimPutNumberLine(Out, "array", Volume->Array);
    PutVolumeSize(Run, V, Volume, Level, Count, Room, &Used[Volume->Array]);
    PutRecordFields(Run, kSimVolumeFields, COUNT_OF(kSimVolumeFields), Volume, "volume", V, 0);
    BOOLEAN Member = CompareText(Volume->Name, SIM_HIDDEN_MEMBER_NAME, sizeof(Volume->Name)) == 0;
    if (Hidden[V] && !IsCache[V] && !Member) {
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
    RememberCode(Seen, Volume->StateCode);
    RememberCode(Seen, Volume->RaidLevelCode);
    RememberCode(Seen, Volume->CacheModeCode);
    RememberCode(Seen, Volume->CacheDetailCode);
  }
}

// The Quenta volume's two drives are the present disks in no array that
// are neither free nor members: the solid-state one is the fast drive.
static VOID CaptureQuenta(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, const CAPTURE_SEEN* Seen,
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
  PutRecordFields(Run, kSimQuentaFields, COUNT_OF(kSimQuentaFields), &Quenta, "quenta", 0xFFFFFFFFu,
                  CAPTURE_QUENTA_NAME_MAX);
}

static VOID PinResult(SIM_OUT* Out, const CHAR8* Operation, UINT64 Value) {
  SimPut(Out, "pin ");
  SimPut(Out, Operation);
  SimPut(Out, " = result ");
  SimPutDecimal(Out, Value);
  SimPut(Out, "\n");
}

// Counts the copy's records do not add up to (more than a scenario holds,
// sections left out, present disks the records do not show) are pinned as
// the driver gave them, in the instance's section opened once more.
static VOID PinCounts(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index, const CAPTURE_SEEN* Seen) {
  SIM_OUT Pins = Run->Out;
  SimPutSection(&Run->Out, "instance", Index, 1);
  UINTN Start = Run->Out.Length;
  auto GetDiskCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetDiskCount>(Interface);
  if (GetDiskCount != nullptr && GetDiskCount() != Seen->DiskSlots) {
    PinResult(&Run->Out, "GetDiskCount", GetDiskCount());
  }
  auto GetPresentDiskCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetPresentDiskCount>(Interface);
  if (GetPresentDiskCount != nullptr && GetPresentDiskCount() != Seen->DiskCount) {
    PinResult(&Run->Out, "GetPresentDiskCount", GetPresentDiskCount());
  }
  auto GetArrayCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetArrayCount>(Interface);
  if (GetArrayCount != nullptr && GetArrayCount() != Seen->ArrayCount) {
    PinResult(&Run->Out, "GetArrayCount", GetArrayCount());
  }
  auto GetVolumeCount = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetVolumeCount>(Interface);
  if (GetVolumeCount != nullptr && GetVolumeCount() != Seen->VolumeCount) {
    PinResult(&Run->Out, "GetVolumeCount", GetVolumeCount());
  }
  if (Run->Out.Length == Start) {
    Run->Out = Pins;  // nothing to pin: no second section
    Run->Out.Buffer[Run->Out.Length] = '\0';
  }
}

static UINT8 CappedCount(CAPTURE_RUN* Run, UINT8 Index, UINT8 Count, UINT8 Most, const CHAR8* Field) {
  if (Count > Most) {
    CaptureNote(Run, "instance", Index, Field, "more than a scenario holds; the first 16 kept");
    return Most;
  }
  return Count;
}

// A scenario's volumes count from 0 without gaps, each with a name of its
// own: the leading volumes the driver answers for with such a name are
// kept, and the count is pinned when that leaves some out.
// (The tool never tests GetVolumeInfo's status, and neither does this.)
static UINT8 KeptVolumes(CAPTURE_RUN* Run, decltype(RAID_CONFIG_PROTOCOL::GetVolumeInfo) GetVolumeInfo, UINT8 Count,
                         RAID_VOLUME_INFO* Volumes) {
  for (UINT8 V = 0; V < Count; V++) {
    const CHAR8* Why = nullptr;
    (void)GetVolumeInfo(V, &Volumes[V]);
    if (Volumes[V].Name[0] == '\0') {
      Why = "a volume without a name; nor is any volume after it kept";
    }
    for (UINT8 W = 0; W < V && Why == nullptr; W++) {
      BOOLEAN Member = CompareText(Volumes[V].Name, SIM_HIDDEN_MEMBER_NAME, sizeof(Volumes[V].Name)) == 0;
      if (!Member && CompareText(Volumes[V].Name, Volumes[W].Name, sizeof(Volumes[V].Name)) == 0) {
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

VOID CaptureInstance(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, UINT8 Index) {
  // Records are the driver's answers, a few kilobytes: kept in pool memory
  // rather than on a firmware stack of unknown depth.
  struct RECORDS {
    CAPTURE_SEEN Seen;
    RAID_DISK_INFO Disks[SIM_MAX_DISKS];
    RAID_VOLUME_INFO Volumes[SIM_MAX_VOLUMES];
  };
  RECORDS* Records = static_cast<RECORDS*>(AllocateMemory(sizeof(RECORDS)));
  if (Records == nullptr) {
    Run->Out.Overflow = 1;  // reported as a capture that could not be made
    return;
  }
  FillBytes(Records, 0, sizeof(RECORDS));
  CAPTURE_SEEN* Seen = &Records->Seen;
  CaptureSettings(Run, Interface, Index, Seen, &Records->Disks[0]);
  CaptureDisks(Run, Interface, Seen, Records->Disks);
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetArrayCount>(Interface)) {
    Seen->ArrayCount = CappedCount(Run, Index, Get(), SIM_MAX_ARRAYS, "arrays");
  }
  if (auto Get = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetVolumeCount>(Interface)) {
    Seen->VolumeCount = CappedCount(Run, Index, Get(), SIM_MAX_VOLUMES, "volumes");
  }
  auto GetVolumeInfo = CaptureSlot<&RAID_CONFIG_PROTOCOL::GetVolumeInfo>(Interface);
  Seen->VolumeCount = GetVolumeInfo != nullptr ? KeptVolumes(Run, GetVolumeInfo, Seen->VolumeCount, Records->Volumes)
                                               : 0;
  CaptureArrays(Run, Interface, Seen, Records->Disks, Records->Volumes);
  if (GetVolumeInfo != nullptr) {
    CaptureVolumes(Run, Interface, Seen, Records->Disks, Records->Volumes);
  }
  CaptureQuenta(Run, Interface, Seen, Records->Disks);
  PinCounts(Run, Interface, Index, Seen);
  CaptureAnswers(Run, Interface, Seen);
  FreeMemory(Records);
}
