// The record fields a scenario can set by name: one table per record, read
// by the scenario reader and written by the state writer and the capture,
// so all three always agree.
#pragma once

#include "protocol/raid_protocol.h"
#include "scenario_given.h"

// Ties each key a scenario may use to a range of bytes in one of four record types, so a field can
// be read or written without naming its member. A table entry gives the key, the member's place
// and width, the kind that selects its text form, and the bit that separates derived fields from
// kept ones. SimReadField and SimWriteField move numbers through an entry without looking at its
// kind, so the caller must check the kind first and take texts from the record's bytes.
#define SIM_KIND_NUMBER 0
#define SIM_KIND_YESNO 1
#define SIM_KIND_TEXT 2       // NUL-terminated within the field
#define SIM_KIND_TEXT_FULL 3  // may fill the whole field without a NUL
#define SIM_KIND_DISK_ID 4
#define SIM_KIND_FLAGS 5      // a number written back in hexadecimal

// GivenBit 0: a field the model keeps as given (always written back);
// otherwise a derived field, written back only when the scenario gave it.
struct SIM_FIELD {
  const CHAR8* Key;
  UINT16 Offset;
  // Bytes the member takes; for a text also the bound where reading stops when no NUL is found.
  UINT8 Width;
  UINT8 Kind;
  // Bits are numbered per record type: bit 0 is free_blocks in a disk's mask but num_disks in an
  // array's, so a mask must go with its own table.
  UINT32 GivenBit;
};

// Fills Offset and Width together, so an entry shows four items for five fields. A member wider
// than 255 bytes does not compile, since braces refuse the narrowing to UINT8.
#define SIM_FIELD_OF(Record, Member) static_cast<UINT16>(offsetof(Record, Member)), sizeof(Record::Member)

// SimPutFields writes lines in table order, so moving an entry moves its line in the scenario
// text.
inline constexpr SIM_FIELD kSimDiskFields[] = {
    {"model", SIM_FIELD_OF(RAID_DISK_INFO, ModelNo), SIM_KIND_TEXT, 0},
    {"serial", SIM_FIELD_OF(RAID_DISK_INFO, SerialNo), SIM_KIND_TEXT_FULL, 0},
    {"blocks", SIM_FIELD_OF(RAID_DISK_INFO, TotalBlks), SIM_KIND_NUMBER, 0},
    {"ssd", SIM_FIELD_OF(RAID_DISK_INFO, IsSsd), SIM_KIND_YESNO, 0},
    {"id", SIM_FIELD_OF(RAID_DISK_INFO, DeviceId), SIM_KIND_DISK_ID, 0},
    {"attributes", SIM_FIELD_OF(RAID_DISK_INFO, Attributes), SIM_KIND_FLAGS, 0},
    {"free_blocks", SIM_FIELD_OF(RAID_DISK_INFO, FreeBlks), SIM_KIND_NUMBER, SIM_DISK_GIVEN_FREE_BLOCKS},
    {"state", SIM_FIELD_OF(RAID_DISK_INFO, State), SIM_KIND_FLAGS, SIM_DISK_GIVEN_STATE},
    {"array", SIM_FIELD_OF(RAID_DISK_INFO, Array), SIM_KIND_NUMBER, SIM_DISK_GIVEN_ARRAY},
    {"state_code", SIM_FIELD_OF(RAID_DISK_INFO, StateCode), SIM_KIND_FLAGS, SIM_DISK_GIVEN_STATE_CODE},
    {"membership", SIM_FIELD_OF(RAID_DISK_INFO, Membership), SIM_KIND_NUMBER, SIM_DISK_GIVEN_MEMBERSHIP},
    {"metadata_flags", SIM_FIELD_OF(RAID_DISK_INFO, MetadataFlags), SIM_KIND_FLAGS, SIM_DISK_GIVEN_METADATA},
};

// Every array field is derived, so an array whose Given mask is 0 gets no field lines at all.
inline constexpr SIM_FIELD kSimArrayFields[] = {
    {"num_disks", SIM_FIELD_OF(RAID_ARRAY_INFO, NumDisks), SIM_KIND_NUMBER, SIM_ARRAY_GIVEN_NUM_DISKS},
    {"raid_devs", SIM_FIELD_OF(RAID_ARRAY_INFO, RAIDDevs), SIM_KIND_NUMBER, SIM_ARRAY_GIVEN_RAID_DEVS},
    {"free_mb", SIM_FIELD_OF(RAID_ARRAY_INFO, FreeMB), SIM_KIND_NUMBER, SIM_ARRAY_GIVEN_FREE_MB},
    {"state", SIM_FIELD_OF(RAID_ARRAY_INFO, State), SIM_KIND_FLAGS, SIM_ARRAY_GIVEN_STATE},
    {"total_mb", SIM_FIELD_OF(RAID_ARRAY_INFO, TotalMB), SIM_KIND_NUMBER, SIM_ARRAY_GIVEN_TOTAL_MB},
};

// The code fields have the flags kind so that they are written in hexadecimal, the form
// scenario_codes.h uses: a normal volume's code comes out as 0x200.
inline constexpr SIM_FIELD kSimVolumeFields[] = {
    {"name", SIM_FIELD_OF(RAID_VOLUME_INFO, Name), SIM_KIND_TEXT_FULL, 0},
    {"target_id", SIM_FIELD_OF(RAID_VOLUME_INFO, TargetId), SIM_KIND_NUMBER, 0},
    {"strip", SIM_FIELD_OF(RAID_VOLUME_INFO, StripSize), SIM_KIND_NUMBER, 0},
    {"bootable", SIM_FIELD_OF(RAID_VOLUME_INFO, Bootable), SIM_KIND_YESNO, 0},
    {"map_state", SIM_FIELD_OF(RAID_VOLUME_INFO, MapState), SIM_KIND_NUMBER, 0},
    {"migr_state", SIM_FIELD_OF(RAID_VOLUME_INFO, MigrState), SIM_KIND_NUMBER, 0},
    {"migr_type", SIM_FIELD_OF(RAID_VOLUME_INFO, MigrType), SIM_KIND_NUMBER, 0},
    {"flags", SIM_FIELD_OF(RAID_VOLUME_INFO, VolumeFlags), SIM_KIND_FLAGS, 0},
    {"total_blocks", SIM_FIELD_OF(RAID_VOLUME_INFO, TotalBlocks), SIM_KIND_NUMBER, SIM_VOLUME_GIVEN_TOTAL_BLOCKS},
    {"member_disks", SIM_FIELD_OF(RAID_VOLUME_INFO, MemberDisks), SIM_KIND_NUMBER, SIM_VOLUME_GIVEN_MEMBER_DISKS},
    {"domains_mirrors", SIM_FIELD_OF(RAID_VOLUME_INFO, DomainsMirrors), SIM_KIND_NUMBER, SIM_VOLUME_GIVEN_DOMAINS},
    {"cache_state", SIM_FIELD_OF(RAID_VOLUME_INFO, CacheState), SIM_KIND_NUMBER, SIM_VOLUME_GIVEN_CACHE_STATE},
    {"cache_dirty", SIM_FIELD_OF(RAID_VOLUME_INFO, CacheDirty), SIM_KIND_NUMBER, SIM_VOLUME_GIVEN_CACHE_DIRTY},
    {"state_code", SIM_FIELD_OF(RAID_VOLUME_INFO, StateCode), SIM_KIND_FLAGS, SIM_VOLUME_GIVEN_STATE_CODE},
    {"raid_level_code", SIM_FIELD_OF(RAID_VOLUME_INFO, RaidLevelCode), SIM_KIND_FLAGS, SIM_VOLUME_GIVEN_LEVEL_CODE},
    {"cache_mode_code", SIM_FIELD_OF(RAID_VOLUME_INFO, CacheModeCode), SIM_KIND_FLAGS,
     SIM_VOLUME_GIVEN_CACHE_MODE_CODE},
    {"cache_detail_code", SIM_FIELD_OF(RAID_VOLUME_INFO, CacheDetailCode), SIM_KIND_FLAGS,
     SIM_VOLUME_GIVEN_CACHE_DETAIL_CODE},
    {"raid_level", SIM_FIELD_OF(RAID_VOLUME_INFO, RaidLevel), SIM_KIND_FLAGS, SIM_VOLUME_GIVEN_RAID_LEVEL},
};

inline constexpr SIM_FIELD kSimQuentaFields[] = {
    {"name", SIM_FIELD_OF(QUENTA_VOLUME_INFO, Name), SIM_KIND_TEXT, 0},
    {"migration_type", SIM_FIELD_OF(QUENTA_VOLUME_INFO, MigrationType), SIM_KIND_NUMBER, 0},
    {"separation_mode", SIM_FIELD_OF(QUENTA_VOLUME_INFO, SeparationMode), SIM_KIND_NUMBER, 0},
    {"total_blocks", SIM_FIELD_OF(QUENTA_VOLUME_INFO, TotalBlocks), SIM_KIND_NUMBER, SIM_QUENTA_GIVEN_TOTAL_BLOCKS},
};

// A field of a record as an unsigned number (little-endian, Width bytes).
inline UINT64 SimReadField(const VOID* Record, const SIM_FIELD* Field) {
  const UINT8* Bytes = static_cast<const UINT8*>(Record) + Field->Offset;
  UINT64 Value = 0;
  // Goes from the highest byte down: the bytes 34 12 give 0x12 first, then 0x1234. In a field
  // wider than 8 bytes the upper ones are shifted out, so the result is no use for a long text.
  for (UINT8 I = Field->Width; I-- > 0;) {
    Value = (Value << 8) | Bytes[I];
  }
  return Value;
}

// Stores the low Width bytes of Value and drops the rest without notice: 0x1234 in a one-byte
// field leaves 0x34. A caller that must refuse a value too large has to check it beforehand.
inline VOID SimWriteField(VOID* Record, const SIM_FIELD* Field, UINT64 Value) {
  UINT8* Bytes = static_cast<UINT8*>(Record) + Field->Offset;
  // Width must be at most 8 here, because a shift by 64 or more is undefined for a UINT64.
  for (UINT8 I = 0; I < Field->Width; I++) {
    Bytes[I] = static_cast<UINT8>(Value >> (8 * I));
  }
}
