// The probe's calls: every operation slot of one instance, with arguments
// that a caller of the protocol would pass. Operations that change the
// controller are given a volume, disk or name that does not exist, so they
// show their refusal, except two on the first instance: its last disk slot is
// marked as a spare and the change is committed, so a later run (or boot) can
// see it. A run commits once, as the tool does, so later instances get a
// disk index that does not exist and no commit.
#include "frame/console.h"
#include "probe.h"
#include "protocol/raid_slots.h"

// The feature numbers the tool asks about.
static constexpr UINT32 kFeatures[] = {0, 1, 2, 4, 5, 7, 11};

// A record's bytes before the driver fills it: what it leaves shows as EE.
#define UNWRITTEN_BYTE 0xEE

// What the probe learnt from the records, for the arguments of later calls.
struct PROBE_CONTEXT {
  // Stays 0 when the driver leaves slot 17 empty. Besides bounding the record loop it serves as an
  // argument: indexes start at 0, so the count itself is the first index past the end.
  UINT8 DiskCount;
  UINT8 ArrayCount;
  UINT8 VolumeCount;
  RAID_DISK_INFO FirstDisk;       // the first present disk, or all zero
  RAID_VOLUME_INFO FirstVolume;   // volume 0, or all zero
  RAID_VOLUME_INFO NoVolume;      // a record naming no volume at all
};

// Prints the slot's number and name; an empty slot says so and is not called.
static BOOLEAN Begin(UINT8 Slot, BOOLEAN Present) {
  ConsolePrint("  %2u %s", Slot, RaidSlotName(Slot));
  if (!Present) {
    ConsolePrint(": empty slot\n");
  }
  return Present;
}

// Gives a record known contents before a call. Without it, bytes the driver leaves alone would be
// stack leftovers that differ between runs and spoil a comparison of two outputs.
static VOID Fill(VOID* Record, UINTN Size, UINT8 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Record);
  for (UINTN I = 0; I < Size; I++) {
    Bytes[I] = Value;
  }
}

// Sixteen bytes a line, so every field of a record can be checked by offset.
static VOID DumpBytes(const VOID* Record, UINTN Size) {
  const UINT8* Bytes = static_cast<const UINT8*>(Record);
  // Line is the offset of the row's first byte. A record of 20 bytes gives row 00 with 16 bytes
  // and row 10 (hexadecimal) with 4; the second test of the inner loop ends the short row.
  for (UINTN Line = 0; Line < Size; Line += 16) {
    ConsolePrint("       %02x:", Line);
    for (UINTN I = Line; I < Line + 16 && I < Size; I++) {
      ConsolePrint(" %02x", Bytes[I]);
    }
    ConsolePrint("\n");
  }
}

// Records to read for a count: an empty list still asks for index 0, so
// that every slot is reached, and shows what the driver answers for an index
// past its count.
static UINT8 RecordsToRead(UINT8 Count) { return Count == 0 ? 1 : Count; }

// Must run before the other steps, which take their loop bounds and out-of-range indexes from
// these counts. A count whose slot is empty keeps the zero that ProbeInstance put there.
static VOID ProbeCounts(RAID_CONFIG_PROTOCOL* P, PROBE_CONTEXT* Context) {
  if (Begin(17, P->GetDiskCount != nullptr)) {
    Context->DiskCount = P->GetDiskCount();
    ConsolePrint("() = %u\n", Context->DiskCount);
  }
  // Printed for comparison but not stored: the disk loop walks slots, and a slot may hold no disk,
  // so the number of present disks would be the wrong bound.
  if (Begin(19, P->GetPresentDiskCount != nullptr)) {
    ConsolePrint("() = %u\n", P->GetPresentDiskCount());
  }
  if (Begin(2, P->GetArrayCount != nullptr)) {
    Context->ArrayCount = P->GetArrayCount();
    ConsolePrint("() = %u\n", Context->ArrayCount);
  }
  if (Begin(18, P->GetVolumeCount != nullptr)) {
    Context->VolumeCount = P->GetVolumeCount();
    ConsolePrint("() = %u\n", Context->VolumeCount);
  }
}

// Reads the records and keeps the first disk and volume for the later steps. Slots 3, 4 and 6
// share one pattern: stamp the record, call, print the fields if the status is 0, then dump the
// bytes whatever the status, which also shows what a refused call wrote.
static VOID ProbeRecords(RAID_CONFIG_PROTOCOL* P, PROBE_CONTEXT* Context) {
  if (Begin(3, P->GetArrayInfo != nullptr)) {
    ConsolePrint(": %u arrays\n", Context->ArrayCount);
    for (UINT8 I = 0; I < RecordsToRead(Context->ArrayCount); I++) {
      RAID_ARRAY_INFO Array;
      Fill(&Array, sizeof(Array), UNWRITTEN_BYTE);
      UINT32 Status = P->GetArrayInfo(I, &Array);
      ConsolePrint("     GetArrayInfo(%u) = %u", I, Status);
      // The fields are read on status 0 alone; after a refusal they may still hold the EE pattern
      // and would print as nonsense numbers.
      if (Status == 0) {
        ConsolePrint(": disks %u, volumes %u, free %u MB of %u MB, state %u", Array.NumDisks, Array.RAIDDevs,
                     Array.FreeMB, Array.TotalMB, Array.State);
      }
      ConsolePrint("\n");
      DumpBytes(&Array, sizeof(Array));
    }
  }
  if (Begin(4, P->GetDiskInfo != nullptr)) {
    ConsolePrint(": %u slots\n", Context->DiskCount);
    BOOLEAN Found = 0;
    for (UINT8 I = 0; I < RecordsToRead(Context->DiskCount); I++) {
      RAID_DISK_INFO Disk;
      Fill(&Disk, sizeof(Disk), UNWRITTEN_BYTE);
      UINT32 Status = P->GetDiskInfo(I, &Disk);
      ConsolePrint("     GetDiskInfo(%u) = %u", I, Status);
      if (Status == 0) {
        CHAR8 Size[16];
        FormatSizeText(Size, Disk.TotalBlks, /*Round*/ 1);
        ConsolePrint(": id 0x%x, serial \"%.16s\", model \"%.40s\", %s, state 0x%x", Disk.DeviceId, Disk.SerialNo,
                     Disk.ModelNo, Size, Disk.State);
      }
      ConsolePrint("\n");
      DumpBytes(&Disk, sizeof(Disk));
      // Status 0 is not enough, since a slot without a disk can be answered too, with
      // DEVICE_ID_NONE as its id. If slot 0 is such a slot and slot 1 holds a disk, slot 1 is
      // kept. The record is copied because Disk ends with this pass of the loop.
      if (!Found && Status == 0 && Disk.DeviceId != DEVICE_ID_NONE) {
        Context->FirstDisk = Disk;
        Found = 1;
      }
    }
  }
  if (Begin(6, P->GetVolumeInfo != nullptr)) {
    ConsolePrint(": %u volumes\n", Context->VolumeCount);
    for (UINT8 I = 0; I < RecordsToRead(Context->VolumeCount); I++) {
      RAID_VOLUME_INFO Volume;
      Fill(&Volume, sizeof(Volume), UNWRITTEN_BYTE);
      UINT32 Status = P->GetVolumeInfo(I, &Volume);
      ConsolePrint("     GetVolumeInfo(%u) = %u", I, Status);
      if (Status == 0) {
        ConsolePrint(": \"%.16s\" %R, %u disks, strip %u KB", Volume.Name, Volume.RaidLevel, Volume.MemberDisks,
                     Volume.StripSize);
      }
      ConsolePrint("\n");
      DumpBytes(&Volume, sizeof(Volume));
      // The count is tested as well because index 0 is read even when there are no volumes.
      // Whatever the driver answers then, FirstVolume stays zero.
      if (I == 0 && Status == 0 && Context->VolumeCount > 0) {
        Context->FirstVolume = Volume;
      }
    }
  }
  // Takes no index, so it is called once. Unlike the records above, this one is dumped only on
  // success.
  if (Begin(53, P->GetQuentaVolumeInfo != nullptr)) {
    QUENTA_VOLUME_INFO Quenta;
    Fill(&Quenta, sizeof(Quenta), UNWRITTEN_BYTE);
    UINT32 Status = P->GetQuentaVolumeInfo(&Quenta);
    ConsolePrint("() = %u\n", Status);
    if (Status == 0) {
      DumpBytes(&Quenta, sizeof(Quenta));
    }
  }
}

// Needs ProbeRecords to have run: the code and id arguments come from FirstDisk. With no disk
// present the calls are still made, with a state code and a device id of 0.
static VOID ProbeTexts(RAID_CONFIG_PROTOCOL* P, const PROBE_CONTEXT* Context) {
  if (Begin(23, P->GetVersionTable != nullptr)) {
    const RAID_VERSION_TABLE* Table = P->GetVersionTable(P);
    if (Table == nullptr) {
      ConsolePrint("() = null\n");
    } else {
      ConsolePrint("() =");
      for (UINT16 Entry : Table->Entry) {
        ConsolePrint(" %u", Entry);
      }
      ConsolePrint("\n");
    }
  }
  if (Begin(15, P->GetStatusText != nullptr)) {
    ConsolePrint("(0) = \"%.64s\", (1) = \"%.64s\"\n", P->GetStatusText(0), P->GetStatusText(1));
  }
  const RAID_DISK_INFO* Disk = &Context->FirstDisk;
  if (Begin(16, P->GetCodeText != nullptr)) {
    ConsolePrint("(%u) = \"%.64s\"\n", Disk->StateCode, P->GetCodeText(Disk->StateCode));
  }
  // Zero until slots 46 and 47 answer, so that slots 48 and 50 have defined arguments even if
  // either is empty. When both are there, slot 48 joins the two halves again, and its result can
  // be compared with the id they were taken from.
  UINT8 Major = 0;
  UINT8 Minor = 0;
  if (Begin(46, P->GetDeviceIdMajor != nullptr)) {
    Major = P->GetDeviceIdMajor(Disk->DeviceId);
    ConsolePrint("(0x%x) = %u\n", Disk->DeviceId, Major);
  }
  if (Begin(47, P->GetDeviceIdMinor != nullptr)) {
    Minor = P->GetDeviceIdMinor(Disk->DeviceId);
    ConsolePrint("(0x%x) = %u\n", Disk->DeviceId, Minor);
  }
  if (Begin(48, P->MakeDeviceId != nullptr)) {
    ConsolePrint("(%u, %u) = 0x%x\n", Major, Minor, P->MakeDeviceId(Major, Minor));
  }
  if (Begin(49, P->GetDiskTypeText != nullptr)) {
    ConsolePrint("(0x%x) = \"%.64s\"\n", Disk->DeviceId, P->GetDiskTypeText(Disk->DeviceId));
  }
  if (Begin(50, P->GetInterfaceText != nullptr)) {
    ConsolePrint("(%u) = \"%.64s\"\n", Major, P->GetInterfaceText(Major));
  }
}

// Queries with mostly fixed arguments, so that their answers can be compared between runs. The
// exceptions are slots 28, 29 and 37, which get the first volume or disk from the context, or an
// all-zero record when there was none.
static VOID ProbeQuestions(RAID_CONFIG_PROTOCOL* P, const PROBE_CONTEXT* Context) {
  if (Begin(22, P->IsFeatureSupported != nullptr)) {
    for (UINT32 Feature : kFeatures) {
      ConsolePrint(" (%u) = %u", Feature, P->IsFeatureSupported(Feature));
    }
    ConsolePrint("\n");
  }
  if (Begin(10, P->IsArrayUsable != nullptr)) {
    ConsolePrint("(0, Raid1) = %u\n", P->IsArrayUsable(0, RAID_LEVEL_1));
  }
  if (Begin(11, P->GetDiskMask != nullptr)) {
    ConsolePrint("(Raid1, 1) = 0x%x, (Raid1, 0) = 0x%x\n", P->GetDiskMask(RAID_LEVEL_1, 1),
                 P->GetDiskMask(RAID_LEVEL_1, 0));
  }
  if (Begin(12, P->GetDefaultRaidLevel != nullptr)) {
    ConsolePrint("() = %u\n", P->GetDefaultRaidLevel(P));
  }
  if (Begin(9, P->GetMinVolumeSize != nullptr)) {
    ConsolePrint("() = %u MB\n", P->GetMinVolumeSize(P));
  }
  if (Begin(14, P->GetStripSizeMask != nullptr)) {
    ConsolePrint("(Raid0) = 0x%x\n", P->GetStripSizeMask(RAID_LEVEL_0));
  }
  // Slots 20 and 45 convert in opposite directions: this one from a bit of the strip size mask to
  // KB, the next from KB to a bit.
  if (Begin(20, P->StripBitToSize != nullptr)) {
    ConsolePrint("(0x1) = %u KB\n", P->StripBitToSize(1));
  }
  if (Begin(45, P->StripSizeToBit != nullptr)) {
    ConsolePrint("(64) = 0x%x\n", P->StripSizeToBit(64));
  }
  if (Begin(42, P->GetDefaultStripSize != nullptr)) {
    ConsolePrint("(Raid0, 2, 0) = %u KB\n", P->GetDefaultStripSize(RAID_LEVEL_0, 2, 0));
  }
  if (Begin(43, P->GetMinDiskCount != nullptr)) {
    ConsolePrint("(Raid5) = %u\n", P->GetMinDiskCount(RAID_LEVEL_5));
  }
  // RAID 5 needs at least three disks, so two is a count just below the limit; slot 43 above
  // prints the minimum the driver itself reports.
  if (Begin(44, P->CheckDiskCount != nullptr)) {
    ConsolePrint("(2, Raid5) = %u\n", P->CheckDiskCount(2, RAID_LEVEL_5));
  }
  if (Begin(28, P->IsHiddenVolume != nullptr)) {
    ConsolePrint("(volume 0) = %u\n", P->IsHiddenVolume(&Context->FirstVolume));
  }
  if (Begin(29, P->IsCacheDisk != nullptr)) {
    ConsolePrint("(first disk) = %u\n", P->IsCacheDisk(&Context->FirstDisk));
  }
  if (Begin(36, P->IsHibernated != nullptr)) {
    ConsolePrint("() = %u\n", P->IsHibernated(P));
  }
  if (Begin(37, P->IsVolumeAccelerated != nullptr)) {
    ConsolePrint("(volume 0) = %u\n", P->IsVolumeAccelerated(&Context->FirstVolume));
  }
  if (Begin(34, P->IsRecoveryActionValid != nullptr)) {
    ConsolePrint("(0, 3) = %u\n", P->IsRecoveryActionValid(0, 3));
  }
  if (Begin(41, P->GetCacheSyncLength != nullptr)) {
    ConsolePrint("() = %u\n", P->GetCacheSyncLength(P));
  }
}

// Called by the driver during slot 52. Context is the second member of DECONCAT_PROGRESS, so it
// must point to a PROGRESS_BAR, as the cast assumes. Each report gets its own line instead of
// redrawing a bar, which keeps the whole sequence in the output.
static VOID EFIAPI PrintProgress(VOID* Context, UINT32 Percent) {
  static_cast<PROGRESS_BAR*>(Context)->LastPercent = static_cast<INT32>(Percent);
  ConsolePrint("     progress %u\n", Percent);
}

// The changing operations, each aimed at something that does not exist.
static VOID ProbeRefusals(RAID_CONFIG_PROTOCOL* P, PROBE_CONTEXT* Context) {
  if (Begin(5, P->CreateVolume != nullptr)) {
    // Passed by address, so the driver can write its answer into SizeMB, which is printed after
    // the call whatever the status. Commit is 0 below, which makes this a query.
    VOLUME_CREATE_PARAMS Params = {"ProbeVol", CREATE_SIZE_MAX, 0, {0, 0}, RAID_LEVEL_0, 0, {0, 0, 0}};
    UINT32 Status = P->CreateVolume(&Params, /*ArrayIndex*/ 0xFF, /*Commit*/ 0, /*DeletePartitionTable*/ 1);
    ConsolePrint("(query, Raid0) = %u, largest %u MB\n", Status, Params.SizeMB);
  }
  // This one gets index 0, not an index past the end, with both Selected and Role 0.
  if (Begin(7, P->SetDiskSelection != nullptr)) {
    ConsolePrint("(0, 0, 0) = %u\n", P->SetDiskSelection(0, /*Selected*/ 0, /*Role*/ 0));
  }
  // The count is the first index past the end: with two volumes, 0 and 1 exist and 2 is asked for.
  // This rests on ProbeCounts having stored the real count; slots 13 and 33 below use the same
  // scheme.
  if (Begin(8, P->DeleteVolume != nullptr)) {
    ConsolePrint("(%u) = %u\n", Context->VolumeCount, P->DeleteVolume(Context->VolumeCount));
  }
  if (Begin(13, P->ResetDisk != nullptr)) {
    ConsolePrint("(%u) = %u\n", Context->DiskCount, P->ResetDisk(Context->DiskCount));
  }
  if (Begin(24, P->AccelerateVolume != nullptr)) {
    ConsolePrint("(ProbeNone, ProbeNone, 3) = %u\n", P->AccelerateVolume("ProbeNone", "ProbeNone", 3));
  }
  if (Begin(33, P->EnableRecoveryDisk != nullptr)) {
    ConsolePrint("(%u, 3) = %u\n", Context->VolumeCount, P->EnableRecoveryDisk(Context->VolumeCount, 3));
  }
  // Done outside the slot checks because slots 35 and 40 both pass the AccelRef of this record,
  // and either slot may be empty.
  Fill(&Context->NoVolume, sizeof(Context->NoVolume), 0);
  Context->NoVolume.Name[0] = '?';
  if (Begin(35, P->RemoveAcceleration != nullptr)) {
    // Starts at 0 so that the line prints a defined value when the call is refused without writing
    // it.
    UINT8 MetadataRemoved = 0;
    UINT32 Status = P->RemoveAcceleration(&Context->NoVolume.AccelRef, &MetadataRemoved);
    ConsolePrint("(no volume) = %u, metadata removed %u\n", Status, MetadataRemoved);
  }
  if (Begin(38, P->PrepareCacheSync != nullptr)) {
    ConsolePrint("(1) = %u\n", P->PrepareCacheSync(1));
  }
  if (Begin(39, P->SyncCacheBlocks != nullptr)) {
    ConsolePrint("(0) = %u\n", P->SyncCacheBlocks(0));
  }
  if (Begin(40, P->FinishCacheSync != nullptr)) {
    // Returns nothing, so the printed line can show no more than that the call came back.
    P->FinishCacheSync(&Context->NoVolume.AccelRef);
    ConsolePrint("(no volume) returned\n");
  }
  if (Begin(51, P->Concatenate != nullptr)) {
    ConsolePrint("(99.99, 99.98, 0, 0) = %d\n", P->Concatenate("99.99", "99.98", 0, 0));
  }
  if (Begin(52, P->Deconcatenate != nullptr)) {
    // Bar and Progress live on this stack frame, which is enough as long as the callback runs
    // during the call.
    PROGRESS_BAR Bar = {0, 40};
    DECONCAT_PROGRESS Progress = {PrintProgress, &Bar};
    // The line is ended before the call because PrintProgress writes whole lines while it runs;
    // the status then follows on a line of its own.
    ConsolePrint("(safe):\n");
    INT16 Status = P->Deconcatenate(/*Safe*/ 1, &Progress);
    ConsolePrint("     = %d\n", Status);
  }
}

// The reserved slots are never called: nothing defines what they take.
static VOID ProbeReserved(RAID_CONFIG_PROTOCOL* P) {
  const VOID* const* Slots = reinterpret_cast<const VOID* const*>(P);
  for (UINT8 Slot = 0; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    if (RaidSlotIsReserved(Slot)) {
      ConsolePrint("  %2u %s: %s, not called\n", Slot, RaidSlotName(Slot), Slots[Slot] != nullptr ? "set" : "empty");
    }
  }
}

VOID ProbeInstance(RAID_CONFIG_PROTOCOL* P, BOOLEAN Commit) {
  PROBE_CONTEXT Context;
  Fill(&Context, sizeof(Context), 0);
  ProbeCounts(P, &Context);
  ProbeRecords(P, &Context);
  ProbeTexts(P, &Context);
  ProbeQuestions(P, &Context);
  ProbeRefusals(P, &Context);
  ProbeReserved(P);
  if (Begin(21, P->MarkSpare != nullptr)) {
    UINT8 Disk = Context.DiskCount;
    if (Commit && Disk > 0) {
      Disk--;
    }
    ConsolePrint("(%u) = %u\n", Disk, P->MarkSpare(Disk));
  }
  if (!Commit) {
    ConsolePrint("  32 %s: not called, the run commits on instance 0 only\n", RaidSlotName(RAID_SLOT_OF(CommitChanges)));
  } else if (Begin(32, P->CommitChanges != nullptr)) {
    ConsolePrint("() = %u\n", P->CommitChanges(P));
  }
}
