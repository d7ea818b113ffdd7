// The Quenta volume: a fast solid-state drive and a slow drive joined into
// one volume, and separated again with progress reports.
#include "sim_ops.h"

// The fast drive holds at least this much (16 GB).
#define SIM_MIN_FAST_BLOCKS (16ull * 1024 * 2048)

// Instance indexes gSimWorking as given, with no range check here, so it must name an existing
// entry. The pointer leads into the working model itself: a write through it takes effect at once.
static SIM_MODEL* SimModel(UINT8 Instance) { return &gSimWorking[Instance]; }

INT16 SimOpConcatenate(UINT8 Instance, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart,
                       UINT32 Reserved) {
  SIM_MODEL* Model = SimModel(Instance);
  UINT32 Id = 0;
  UINT8 Fast = SimParseDiskId(FastId, &Id) ? SimFindDiskById(Instance, Id) : SIM_NONE;
  UINT8 Slow = SimParseDiskId(SlowId, &Id) ? SimFindDiskById(Instance, Id) : SIM_NONE;
  // The ids are looked up above, but their results are judged only after this test, so a platform
  // without feature bit 7 reports that first, even for an id that does not parse.
  if (((gSimConfig.Instances[Instance].Features >> 7) & 1) == 0) {
    return SIM_CONCAT_UNSUPPORTED_PLATFORM;
  }
  if (Fast == SIM_NONE) {
    return SIM_CONCAT_FAST_NOT_FOUND;
  }
  if (Slow == SIM_NONE) {
    return SIM_CONCAT_SLOW_NOT_FOUND;
  }
  if (Model->Quenta.Present || Fast == Slow || !SimIsFreeDisk(&Model->Disks[Slow])) {
    return SIM_CONCAT_INTERNAL_ERROR;
  }
  const RAID_DISK_INFO* FastRecord = &Model->Disks[Fast].Record;
  const RAID_DISK_INFO* SlowRecord = &Model->Disks[Slow].Record;
  if (!FastRecord->IsSsd || !SimIsFreeDisk(&Model->Disks[Fast])) {
    return SIM_CONCAT_UNSUPPORTED_FAST;
  }
  // Besides being a rule of its own, this keeps the subtraction in the migration check from
  // wrapping below zero. With 33554432 fast and 100000000 slow blocks, MigrationStart may be at
  // most 66445568.
  if (FastRecord->TotalBlks > SlowRecord->TotalBlks) {
    return SIM_CONCAT_FAST_LARGER;
  }
  if (FastRecord->TotalBlks < SIM_MIN_FAST_BLOCKS) {
    return SIM_CONCAT_FAST_TOO_SMALL;
  }
  // The fast drive's capacity is moved from the slow drive, from the start on.
  if (MigrationStart > SlowRecord->TotalBlks - FastRecord->TotalBlks) {
    return SIM_CONCAT_INVALID_MIGRATION;
  }
  SIM_QUENTA* Quenta = &Model->Quenta;
  *Quenta = SIM_QUENTA{};
  Quenta->Present = 1;
  Quenta->Fast = Fast;
  Quenta->Slow = Slow;
  Quenta->MigrationStart = MigrationStart;
  SimCopyText(Quenta->Record.Name, sizeof(Quenta->Record.Name), "Quenta Volume");
  Quenta->Record.MigrationType = QUENTA_MIGRATION_CREATION;
  Quenta->Record.SeparationMode = QUENTA_SEPARATION_SAFE;
  SimDropDiskOverrides(&Model->Disks[Fast]);
  SimDropDiskOverrides(&Model->Disks[Slow]);
  SimRefresh(Instance);
  return 0;
}

// Reports the scenario's progress values in order; a failure report ends
// the separation with the volume kept.
INT16 SimOpDeconcatenate(UINT8 Instance, UINT8 Safe, DECONCAT_PROGRESS* Progress) {
  SIM_MODEL* Model = SimModel(Instance);
  const SIM_INSTANCE_CONFIG* Config = &gSimConfig.Instances[Instance];
  if (!Model->Quenta.Present) {
    return SIM_CONCAT_NONE_PRESENT;
  }
  // The failure value is passed to the callback too, before the return. With the values 10, 50 and
  // the failure value, the callback runs three times and Present stays 1. Without a callback the
  // loop still runs, because the failure must be found.
  for (UINT8 I = 0; I < Config->ProgressCount; I++) {
    if (Progress != nullptr && Progress->Callback != nullptr) {
      Progress->Callback(Progress->Context, Config->Progress[I]);
    }
    if (Config->Progress[I] == SIM_PROGRESS_FAILED) {
      return SIM_CONCAT_INTERNAL_ERROR;
    }
  }
  // Fast and Slow stay readable after this, and the two calls below rely on it.
  Model->Quenta.Present = 0;
  SimDropDiskOverrides(&Model->Disks[Model->Quenta.Fast]);
  SimDropDiskOverrides(&Model->Disks[Model->Quenta.Slow]);
  SimRefresh(Instance);
  // Data loss is reported after the fact: by now the volume is already separated.
  return Safe && Config->SeparationLosesData ? SIM_CONCAT_DATA_LOST : 0;
}

UINT32 SimOpGetQuentaVolumeInfo(UINT8 Instance, QUENTA_VOLUME_INFO* Info) {
  const SIM_QUENTA* Quenta = &SimModel(Instance)->Quenta;
  // A missing volume is reported before a null Info.
  if (!Quenta->Present) {
    return SIM_STATUS_VOLUME_NOT_FOUND;
  }
  if (Info == nullptr) {
    return SIM_STATUS_INVALID_PARAMETER;
  }
  *Info = Quenta->Record;
  return SIM_STATUS_OK;
}
