// The keys of the [disk], [array], [volume] and [quenta] sections: the
// model's own keys, then the record fields of each table.
#include "sim_scenario.h"

// Works only on a true array such as the field tables; given a pointer it would divide the
// pointer's size by an element's and yield a wrong count.
#define SIM_COUNT_OF(Table) (sizeof(Table) / sizeof((Table)[0]))

// The last stop for a key that none of its caller's own tests matched. Given goes along with the
// record because a bit set there makes a derived field keep the scenario's value.
static BOOLEAN SimReadFields(SIM_READER* Reader, const SIM_FIELD* Table, UINTN Count, const CHAR8* Key,
                             const CHAR8* Value, VOID* Record, UINT32* Given) {
  // Kept apart from the return value, which tells whether the read succeeded. A failed read
  // returns 0 before Known is looked at, so the unknown-key error is raised only after a read that
  // succeeded without finding the key.
  BOOLEAN Known = 0;
  if (!SimReadRecordField(Reader, Table, Count, Key, Value, Record, Given, &Known)) {
    return 0;
  }
  return Known ? 1 : SimFail(Reader, Key, "unknown key in this section");
}

// Reader must already hold the instance and disk slot of the current section, since both index the
// working model directly. The model's own keys are tested before the record table, so a table
// field with the same name as one of them would never be reached.
BOOLEAN SimReadDiskKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_DISK* Disk = &gSimWorking[Reader->Instance].Disks[Reader->Index];
  if (SimTextEqualsNoCase(Key, "present")) {
    return SimReadYesNo(Reader, Key, Value, &Disk->Present);
  }
  if (SimTextEqualsNoCase(Key, "spare")) {
    return SimReadYesNo(Reader, Key, Value, &Disk->Spare);
  }
  if (SimTextEqualsNoCase(Key, "failed")) {
    return SimReadYesNo(Reader, Key, Value, &Disk->Failed);
  }
  if (SimTextEqualsNoCase(Key, "metadata")) {
    return SimReadYesNo(Reader, Key, Value, &Disk->ForeignMetadata);
  }
  if (SimTextEqualsNoCase(Key, "smart")) {
    static constexpr const CHAR8* kSmart[] = {"none", "supported", "triggered"};
    // The position in kSmart is the stored value, so the words must stay in the order of the
    // SIM_SMART_ constants: "triggered" is at index 2, which is SIM_SMART_TRIGGERED. The bound of
    // 3 has to follow the table's length.
    for (UINT8 I = 0; I < 3; I++) {
      if (SimTextEqualsNoCase(Value, kSmart[I])) {
        Disk->Smart = I;
        return 1;
      }
    }
    return SimFail(Reader, Key, "expected none, supported or triggered");
  }
  return SimReadFields(Reader, kSimDiskFields, SIM_COUNT_OF(kSimDiskFields), Key, Value, &Disk->Record,
                       &Disk->Given);
}

BOOLEAN SimReadArrayKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_ARRAY* Array = &gSimWorking[Reader->Instance].Arrays[Reader->Index];
  if (SimTextEqualsNoCase(Key, "disks")) {
    return SimReadDiskMask(Reader, Key, Value, &Array->DiskMask);
  }
  // The limit is the whole 64-bit range, so no capacity is refused for its size here.
  if (SimTextEqualsNoCase(Key, "disk_blocks")) {
    return SimReadNumber(Reader, Key, Value, ~0ull, &Array->DiskBlocks);
  }
  if (SimTextEqualsNoCase(Key, "missing")) {
    return SimReadInto(Reader, Key, Value, SIM_MAX_DISKS, &Array->Missing);
  }
  return SimReadFields(Reader, kSimArrayFields, SIM_COUNT_OF(kSimArrayFields), Key, Value, &Array->Record,
                       &Array->Given);
}

// Words of the volume keys that take one.
struct SIM_VOLUME_WORD {
  const CHAR8* Key;
  const CHAR8* Word;
  UINT8 Value;
};
// Rows are matched on key and word together. A new word for an existing key needs only a row here,
// while a new key also needs a branch in SimReadVolumeWord to choose its field.
static constexpr SIM_VOLUME_WORD kSimVolumeWords[] = {
    {"cache_mode", "enhanced", SIM_CACHE_ENHANCED},
    {"cache_mode", "maximized", SIM_CACHE_MAXIMIZED},
    {"sync", "auto", 0},
    {"sync", "manual", 1},
    {"recovery_mode", "continuous", SIM_RECOVERY_CONTINUOUS},
    {"recovery_mode", "master", SIM_RECOVERY_MASTER_ONLY},
    {"recovery_mode", "recovery", SIM_RECOVERY_RECOVERY_ONLY},
};

// Returns 1 with Known at 0 when the key is not one of its three, which lets the caller go on to
// the record fields. A return of 0 means the key was recognized but its word was not.
static BOOLEAN SimReadVolumeWord(SIM_READER* Reader, SIM_VOLUME* Volume, const CHAR8* Key, const CHAR8* Value,
                                 BOOLEAN* Known) {
  UINT8* Target = nullptr;
  if (SimTextEqualsNoCase(Key, "cache_mode")) {
    Target = &Volume->CacheMode;
  } else if (SimTextEqualsNoCase(Key, "sync")) {
    Target = &Volume->SyncMode;
  } else if (SimTextEqualsNoCase(Key, "recovery_mode")) {
    Target = &Volume->RecoveryMode;
  }
  *Known = Target != nullptr;
  if (Target == nullptr) {
    return 1;
  }
  for (const SIM_VOLUME_WORD& Each : kSimVolumeWords) {
    // Both parts must match, so "sync" with "enhanced" fails although that word exists for
    // cache_mode, while "cache_mode" with "maximized" stores 5.
    if (SimTextEqualsNoCase(Key, Each.Key) && SimTextEqualsNoCase(Value, Each.Word)) {
      *Target = Each.Value;
      return 1;
    }
  }
  return SimFail(Reader, Key, "not one of the words this key takes");
}

BOOLEAN SimReadVolumeKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  SIM_VOLUME* Volume = &gSimWorking[Reader->Instance].Volumes[Reader->Index];
  BOOLEAN Known = 0;
  if (SimTextEqualsNoCase(Key, "level")) {
    return SimReadLevel(Reader, Key, Value, &Volume->Level);
  }
  if (SimTextEqualsNoCase(Key, "disks")) {
    // Disks and array are two ways to place the volume, so each key clears the other's field and
    // the later one in the section wins. The clearing comes before the value is read, so it
    // happens even if that read fails.
    Volume->ScenarioArray = SIM_NONE;
    return SimReadDiskMask(Reader, Key, Value, &Volume->ScenarioDisks);
  }
  if (SimTextEqualsNoCase(Key, "array")) {
    Volume->ScenarioDisks = 0;
    return SimReadInto(Reader, Key, Value, SIM_MAX_ARRAYS - 1, &Volume->ScenarioArray);
  }
  if (SimTextEqualsNoCase(Key, "size")) {
    if (SimTextEqualsNoCase(Value, "max")) {
      // Zero stands for all the space the array has left, which is why an explicit size of zero is
      // refused below instead of being stored.
      Volume->ScenarioBlocks = 0;
      return 1;
    }
    if (!SimReadSize(Reader, Key, Value, &Volume->ScenarioBlocks)) {
      return 0;
    }
    return Volume->ScenarioBlocks != 0 ? 1 : SimFail(Reader, Key, "a volume has a size above 0");
  }
  if (SimTextEqualsNoCase(Key, "hidden")) {
    return SimReadYesNo(Reader, Key, Value, &Volume->Hidden);
  }
  if (SimTextEqualsNoCase(Key, "dirty")) {
    return SimReadYesNo(Reader, Key, Value, &Volume->Dirty);
  }
  if (SimTextEqualsNoCase(Key, "cache_volume")) {
    if (SimTextEqualsNoCase(Value, "none")) {
      Volume->CacheVolume = SIM_NONE;
      return 1;
    }
    // Only the range is checked here, not whether a volume with that index exists.
    return SimReadInto(Reader, Key, Value, SIM_MAX_VOLUMES - 1, &Volume->CacheVolume);
  }
  if (SimTextEqualsNoCase(Key, "master")) {
    return SimReadSlot(Reader, Key, Value, &Volume->Master);
  }
  if (SimTextEqualsNoCase(Key, "recovery")) {
    return SimReadSlot(Reader, Key, Value, &Volume->Recovery);
  }
  if (!SimReadVolumeWord(Reader, Volume, Key, Value, &Known)) {
    return 0;
  }
  // Without this return, a word key already stored would go on to the record table and could be
  // rejected as unknown.
  if (Known) {
    return 1;
  }
  return SimReadFields(Reader, kSimVolumeFields, SIM_COUNT_OF(kSimVolumeFields), Key, Value, &Volume->Record,
                       &Volume->Given);
}

BOOLEAN SimReadQuentaKey(SIM_READER* Reader, const CHAR8* Key, const CHAR8* Value) {
  // There is one such volume per instance, so Reader->Index plays no part here.
  SIM_QUENTA* Quenta = &gSimWorking[Reader->Instance].Quenta;
  if (SimTextEqualsNoCase(Key, "present")) {
    return SimReadYesNo(Reader, Key, Value, &Quenta->Present);
  }
  if (SimTextEqualsNoCase(Key, "fast")) {
    return SimReadSlot(Reader, Key, Value, &Quenta->Fast);
  }
  if (SimTextEqualsNoCase(Key, "slow")) {
    return SimReadSlot(Reader, Key, Value, &Quenta->Slow);
  }
  if (SimTextEqualsNoCase(Key, "migration_start")) {
    return SimReadInto(Reader, Key, Value, 0xFFFFFFFF, &Quenta->MigrationStart);
  }
  return SimReadFields(Reader, kSimQuentaFields, SIM_COUNT_OF(kSimQuentaFields), Key, Value, &Quenta->Record,
                       &Quenta->Given);
}
