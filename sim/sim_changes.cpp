// Changes of the working model that several operations share: arrays made
// and removed, volumes removed with what hangs on them.
#include "sim_model.h"

UINT8 SimAddArray(UINT8 Instance, UINT32 DiskMask, UINT64 DiskBlocks) {
  SIM_MODEL* Model = &gSimWorking[Instance];
  if (Model->ArrayCount >= SIM_MAX_ARRAYS) {
    return SIM_NONE;
  }
  SIM_ARRAY* Array = &Model->Arrays[Model->ArrayCount];
  *Array = SIM_ARRAY{};
  Array->DiskMask = DiskMask;
  Array->DiskBlocks = DiskBlocks;
  return Model->ArrayCount++;
}

// Takes one volume out of the list and closes the gap in the indexes; an
// acceleration it took part in ends with it.
static VOID SimDropVolumeEntry(SIM_MODEL* Model, UINT8 Volume) {
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].CacheVolume == Volume) {
      Model->Volumes[V].CacheVolume = SIM_NONE;
      Model->Volumes[V].Dirty = 0;
    }
  }
  for (UINT8 V = Volume; V + 1 < Model->VolumeCount; V++) {
    Model->Volumes[V] = Model->Volumes[V + 1];
  }
  Model->VolumeCount--;
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    UINT8* Cache = &Model->Volumes[V].CacheVolume;
    if (*Cache != SIM_NONE && *Cache > Volume) {
      (*Cache)--;
    }
  }
}

static VOID SimDropArrayEntry(SIM_MODEL* Model, UINT8 Array) {
  for (UINT8 A = Array; A + 1 < Model->ArrayCount; A++) {
    Model->Arrays[A] = Model->Arrays[A + 1];
  }
  Model->ArrayCount--;
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array > Array) {
      Model->Volumes[V].Record.Array--;
    }
  }
}

// Removes one volume. An array left without volumes goes too, and its disks
// are free again.
VOID SimRemoveVolume(UINT8 Instance, UINT8 Volume) {
  SIM_MODEL* Model = &gSimWorking[Instance];
  UINT8 Array = Model->Volumes[Volume].Record.Array;
  SimDropVolumeEntry(Model, Volume);
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array == Array) {
      return;
    }
  }
  SimDropArrayEntry(Model, Array);
}

// Removes an array with every volume on it.
VOID SimRemoveArray(UINT8 Instance, UINT8 Array) {
  SIM_MODEL* Model = &gSimWorking[Instance];
  for (UINT8 V = Model->VolumeCount; V-- > 0;) {
    if (Model->Volumes[V].Record.Array == Array) {
      SimDropVolumeEntry(Model, V);
    }
  }
  SimDropArrayEntry(Model, Array);
}

// A disk an operation changes reports what the model says from then on.
VOID SimDropDiskOverrides(SIM_DISK* Disk) {
  Disk->Given &= ~(SIM_DISK_GIVEN_STATE | SIM_DISK_GIVEN_ARRAY | SIM_DISK_GIVEN_STATE_CODE |
                   SIM_DISK_GIVEN_MEMBERSHIP | SIM_DISK_GIVEN_METADATA | SIM_DISK_GIVEN_FREE_BLOCKS);
}
