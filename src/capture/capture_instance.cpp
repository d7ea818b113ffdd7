// One driver instance written as scenario sections: its settings, every
// disk slot, the arrays, the volumes and the Quenta volume, each record
// field as the driver filled it, and the model's own keys read back from
// those fields so that later changes on the copy act as on the machine.
#include "format/scenario_text.h"
#include "frame/pool_memory.h"
#include "frame/text.h"
#include "capture.h"

#define COUNT_OF(Table) (sizeof(Table) / sizeof((Table)[0]))

// Longest texts the scenario reader takes in these fields.
#define CAPTURE_NAME_MAX 31
#define CAPTURE_MODEL_MAX 40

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

BOOLEAN CaptureTextChar(UINT8 Char) {
  return (Char >= 0x20 || Char == '\t') && Char != '"' && Char != 0x7F;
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
    if (!CaptureTextChar(Char)) {
      return 0;
    }
  }
  return 0;
}

// Every field of a record table as the driver filled it. A text field that
// the format cannot hold (too long for the reader, or holding what a
// scenario text cannot) becomes a note instead.
VOID CapturePutRecordFields(CAPTURE_RUN* Run, const SIM_FIELD* Table, UINTN Count, const VOID* Record,
                            const CHAR8* Where, UINT32 Index, UINTN TextMax) {
  for (UINTN I = 0; I < Count; I++) {
    const SIM_FIELD* Field = &Table[I];
    if (Field->Kind == SIM_KIND_TEXT || Field->Kind == SIM_KIND_TEXT_FULL) {
      const CHAR8* Text = static_cast<const CHAR8*>(Record) + Field->Offset;
      UINTN Limit = Field->Kind == SIM_KIND_TEXT_FULL ? Field->Width : TextMax;
      UINTN Length = SimTextLength(Text, Field->Width);
      BOOLEAN Fits = Length <= Limit;
      for (UINTN C = 0; C < Length && Fits; C++) {
        Fits = CaptureTextChar(static_cast<UINT8>(Text[C]));
      }
      if (!Fits) {
        CaptureNote(Run, Where, Index, Field->Key, "a text the scenario format cannot hold");
        continue;
      }
    }
    SimPutFields(&Run->Out, Field, 1, Record, ~0u, 0);
  }
}

BOOLEAN CaptureIsKnownLevel(UINT32 Level) {
  for (UINT32 Each : kCaptureLevels) {
    if (Each == Level) {
      return 1;
    }
  }
  return 0;
}

VOID CaptureRememberCode(CAPTURE_SEEN* Seen, UINT32 Code) {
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
  auto GetDiskInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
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
  // The tool reads the name whatever size the instance declares.
  const CHAR8* Name = Interface->Name;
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

  auto GetVersionTable = RaidOperation<&RAID_CONFIG_PROTOCOL::GetVersionTable>(Interface);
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

  auto IsFeatureSupported = RaidOperation<&RAID_CONFIG_PROTOCOL::IsFeatureSupported>(Interface);
  UINT32 Features[32];
  UINTN FeatureCount = 0;
  for (UINT32 Feature = 0; Feature < 32 && IsFeatureSupported != nullptr; Feature++) {
    if (IsFeatureSupported(Feature) != 0) {
      Features[FeatureCount++] = Feature;
    }
  }
  SimPutListLine(Out, "features", Features, FeatureCount);
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDefaultRaidLevel>(Interface)) {
    Seen->DefaultLevel = Get(Interface);
    SimPutNumberLine(Out, "default_level", Seen->DefaultLevel);
  }
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::GetMinVolumeSize>(Interface)) {
    SimPutNumberLine(Out, "min_volume_size", Get(Interface));
  }
  auto GetDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskCount>(Interface);
  UINT8 Slots = GetDiskCount != nullptr ? GetDiskCount() : ProbeDiskSlots(Interface, Scratch);
  if (Slots > SIM_MAX_DISKS) {
    CaptureNote(Run, "instance", Index, "disk_slots", "more disk slots than a scenario holds; the first 32 kept");
    Slots = SIM_MAX_DISKS;
  }
  Seen->DiskSlots = Slots;
  SimPutNumberLine(Out, "disk_slots", Slots);
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::IsHibernated>(Interface)) {
    SimPutYesNoLine(Out, "hibernated", Get(Interface));
  }
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::GetCacheSyncLength>(Interface)) {
    SimPutNumberLine(Out, "cache_sync_length", Get(Interface));
  }
  // An operation the driver leaves out stays out of the copy: a null slot
  // within the size it declares is pinned empty, and one past it stays out
  // through interface_size.
  for (UINT8 Slot = RAID_FIRST_OPERATION_SLOT; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    if (!RaidSlotIsReserved(Slot) && RaidSlotWithin(Interface, Slot) && !RaidSlotOffered(Interface, Slot)) {
      SimPut(Out, "pin ");
      SimPut(Out, RaidSlotName(Slot));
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
  auto GetDiskInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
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

static VOID RememberSlotId(CAPTURE_SEEN* Seen, UINT32 DeviceId) {
  for (UINT8 I = 0; I < Seen->SlotIdCount; I++) {
    if (Seen->SlotIds[I] == DeviceId) {
      return;
    }
  }
  Seen->SlotIds[Seen->SlotIdCount++] = DeviceId;  // at most one per slot
}

static VOID CaptureDisks(CAPTURE_RUN* Run, RAID_CONFIG_PROTOCOL* Interface, CAPTURE_SEEN* Seen,
                         RAID_DISK_INFO* Disks) {
  auto GetDiskInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskInfo>(Interface);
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
    RememberSlotId(Seen, Disk->DeviceId);
    CaptureRememberCode(Seen, Disk->StateCode);
    if (Disk->DeviceId == DEVICE_ID_NONE) {
      SimPutYesNoLine(&Run->Out, "present", 0);
      CapturePutRecordFields(Run, kSimDiskFields + 6, COUNT_OF(kSimDiskFields) - 6, Disk, "disk", S, 0);
      continue;
    }
    CapturePutRecordFields(Run, kSimDiskFields, COUNT_OF(kSimDiskFields), Disk, "disk", S, CAPTURE_MODEL_MAX);
    PutDiskKeys(&Run->Out, Disk);
    Seen->DiskIds[Seen->DiskCount++] = Disk->DeviceId;
  }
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
  auto GetDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetDiskCount>(Interface);
  if (GetDiskCount != nullptr && GetDiskCount() != Seen->DiskSlots) {
    PinResult(&Run->Out, "GetDiskCount", GetDiskCount());
  }
  auto GetPresentDiskCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetPresentDiskCount>(Interface);
  if (GetPresentDiskCount != nullptr && GetPresentDiskCount() != Seen->DiskCount) {
    PinResult(&Run->Out, "GetPresentDiskCount", GetPresentDiskCount());
  }
  auto GetArrayCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetArrayCount>(Interface);
  if (GetArrayCount != nullptr && GetArrayCount() != Seen->ArrayCount) {
    PinResult(&Run->Out, "GetArrayCount", GetArrayCount());
  }
  auto GetVolumeCount = RaidOperation<&RAID_CONFIG_PROTOCOL::GetVolumeCount>(Interface);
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
    Run->OutOfMemory = 1;
    return;
  }
  FillBytes(Records, 0, sizeof(RECORDS));
  CAPTURE_SEEN* Seen = &Records->Seen;
  CaptureSettings(Run, Interface, Index, Seen, &Records->Disks[0]);
  CaptureDisks(Run, Interface, Seen, Records->Disks);
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::GetArrayCount>(Interface)) {
    Seen->ArrayCount = CappedCount(Run, Index, Get(), SIM_MAX_ARRAYS, "arrays");
  }
  if (auto Get = RaidOperation<&RAID_CONFIG_PROTOCOL::GetVolumeCount>(Interface)) {
    Seen->VolumeCount = CappedCount(Run, Index, Get(), SIM_MAX_VOLUMES, "volumes");
  }
  auto GetVolumeInfo = RaidOperation<&RAID_CONFIG_PROTOCOL::GetVolumeInfo>(Interface);
  Seen->VolumeCount = GetVolumeInfo != nullptr ? CaptureKeptVolumes(Run, GetVolumeInfo, Seen->VolumeCount, Records->Volumes)
                                               : 0;
  CaptureArrays(Run, Interface, Seen, Records->Disks, Records->Volumes);
  if (GetVolumeInfo != nullptr) {
    CaptureVolumes(Run, Interface, Seen, Records->Disks, Records->Volumes);
  }
  CaptureQuenta(Run, Interface, Seen, Records->Disks);
  PinCounts(Run, Interface, Index, Seen);
  CaptureAnswers(Run, Interface, Seen);
  CaptureCacheDiskAnswers(Run, Interface, Seen, Records->Disks);
  FreeMemory(Records);
}
