// RAID_CONFIG_PROTOCOL and the records it exchanges, byte for byte. The tool
// and the simulated controller share these definitions; the driver and the
// tool are built apart, so every offset is pinned by an assertion.
#pragma once

#include "platform/efi.h"

// Fixes the binary interface between a RAID driver and the code that calls it: one table of
// function pointers plus the plain records its operations read or fill. A caller asks for a count,
// passes an index and a record of its own to the matching query, then reads fields and flag bits
// from that record. Changes go through separate operations that name their target by index, by
// text or by address. The records spell out their gaps as Reserved members, so the compiler adds
// no padding, and the assertions stop the build when a field moves. The layout depends on 8-byte
// pointers.
inline constexpr EFI_GUID gRaidConfigProtocolGuid = {
    0x089B17F4, 0x0CBE, 0x4387, {0xAD, 0x55, 0xF3, 0xC1, 0x57, 0xB8, 0x13, 0xEF}};

// RAID level bits, one per level.
#define RAID_LEVEL_0 0x01u
// Each level is a single bit, so several fit in one mask: levels 1 and 5 together are 0x02 | 0x04
// = 0x06. The value is not the level number, since level 5 is 0x04 and level 10 is 0x08.
#define RAID_LEVEL_1 0x02u
#define RAID_LEVEL_5 0x04u
#define RAID_LEVEL_10 0x08u
#define RAID_LEVEL_QMV 0x10u
#define RAID_LEVEL_SDR0 0x20u

// Disk state flags of RAID_DISK_INFO.State. 0x4000 has no name.
#define SPARE_DISK 0x1u
// A disk can carry several of these at once, so test with & and not with ==. A configured and
// usable disk has 0x2 | 0x8 = 0xA.
#define CONFIGURED_DISK 0x2u
#define FAILED_DISK 0x4u
#define USABLE_DISK 0x8u
#define DETECTED_DISK 0x10u
#define CLAIMED_DISK 0x20u
#define PASSTHRU_DISK 0x40u
#define OFFLINE_DISK 0x80u
#define CONFIG_ON_DISK 0x100u
#define DISK_SMART_EVENT_TRIGGERED 0x200u
#define DISK_SMART_EVENT_SUPPORTED 0x400u
#define FORMATTING_DISK 0x800u
#define FORMAT_SUCCEEDED 0x1000u
#define FORMAT_FAILED 0x2000u
#define READ_CONFIG_NEEDED 0x8000u
#define CONFIG_IS_UPREV 0x10000u
#define DISK_WRITE_CACHE_DISABLED 0x20000u
#define UNKNOWN_DISK_FAILURE 0x40000u
#define DO_READ_CONFIG 0x80000u
#define POWERED_OFF_DISK 0x100000u
#define BOOTABLE_DISK 0x200000u
// The two bits below this one, 0x400000 and 0x800000, have no name here either.
#define ARRAY_LINKED_DISK 0x1000000u

// RAID_DISK_INFO.Attributes bits.
#define DISK_ATTR_NOT_SELECTABLE_A 0x04u
#define DISK_ATTR_EXTERNAL 0x08u
// A separate bit from variant A; a test that covers both needs 0x04 | 0x40 = 0x44.
#define DISK_ATTR_NOT_SELECTABLE_B 0x40u

// RAID_DISK_INFO.Membership values.
#define DISK_MEMBERSHIP_FREE 1u
// Membership is a plain number to compare as a whole, although 1 and 2 look like flags; 0 matches
// neither name.
#define DISK_MEMBERSHIP_MEMBER 2u

// RAID_DISK_INFO.MetadataFlags bits that mean the disk carries RAID metadata.
#define DISK_METADATA_MASK 0x03u

// RAID_VOLUME_INFO.VolumeFlags bits.
#define VOLUME_FLAG_LOCKED 0x2000u
#define VOLUME_FLAG_DATA_LOSS_WARNING 0x4000u

// RAID_VOLUME_INFO.MapState value of a failed volume.
#define VOLUME_MAP_STATE_FAILED 3u

// An empty disk slot carries this DeviceId.
#define DEVICE_ID_NONE 0xFFFFFFFFu

// One disk slot, filled by GetDiskInfo; 128 bytes.
struct RAID_DISK_INFO {
  // Bound each read at 16 characters: an open-ended string copy would run on into Reserved1 and
  // the block counts.
  CHAR8 SerialNo[16];  // may fill all 16 bytes without a NUL
  UINT8 Reserved1[8];
  UINT64 TotalBlks;
  UINT64 FreeBlks;
  UINT32 State;
  UINT32 DeviceId;
  // The odd length is part of the layout: 48 + 41 = 89 puts Array on an odd offset, and Reserved2
  // then brings Attributes to 92.
  CHAR8 ModelNo[41];
  UINT8 Array;
  UINT8 Reserved2[2];
  UINT8 Attributes;
  UINT8 Reserved3[3];
  UINT8 IsSsd;
  UINT8 Reserved4[3];
  UINT32 StateCode;
  UINT32 Membership;
  // When reserved bytes gain a meaning, split the array and keep its total, or the fields behind
  // it move.
  UINT8 Reserved5[4];
  // Test this through DISK_METADATA_MASK: a value of 0x04 is not zero, yet 0x04 & 0x03 is 0, so it
  // does not count as metadata.
  UINT8 MetadataFlags;
  UINT8 Reserved6[15];
};
// The size check guards the tail that no offset check covers: MetadataFlags ends at 113, and 15
// reserved bytes bring the record to 128.
static_assert(sizeof(RAID_DISK_INFO) == 128);
static_assert(offsetof(RAID_DISK_INFO, SerialNo) == 0);
static_assert(offsetof(RAID_DISK_INFO, TotalBlks) == 24);
static_assert(offsetof(RAID_DISK_INFO, FreeBlks) == 32);
static_assert(offsetof(RAID_DISK_INFO, State) == 40);
static_assert(offsetof(RAID_DISK_INFO, DeviceId) == 44);
static_assert(offsetof(RAID_DISK_INFO, ModelNo) == 48);
static_assert(offsetof(RAID_DISK_INFO, Array) == 89);
static_assert(offsetof(RAID_DISK_INFO, Attributes) == 92);
static_assert(offsetof(RAID_DISK_INFO, IsSsd) == 96);
static_assert(offsetof(RAID_DISK_INFO, StateCode) == 100);
static_assert(offsetof(RAID_DISK_INFO, Membership) == 104);
static_assert(offsetof(RAID_DISK_INFO, MetadataFlags) == 112);

// One volume, filled by GetVolumeInfo; 128 bytes.
struct RAID_VOLUME_INFO {
  CHAR8 Name[16];  // NUL-padded; no NUL when all 16 are used
  UINT8 Reserved1;
  UINT8 TargetId;
  UINT8 Reserved2[2];
  UINT32 RaidLevel;
  UINT64 TotalBlocks;
  UINT16 StripSize;
  UINT8 MemberDisks;
  UINT8 Reserved3;
  // Compare the whole value with VOLUME_MAP_STATE_FAILED. As 3 has two bits set, a test with &
  // would also match 1 and 2.
  UINT32 MapState;
  UINT8 DomainsMirrors;
  UINT8 Reserved4[3];
  UINT32 MigrState;
  UINT8 Array;
  UINT8 Reserved5[3];
  UINT32 VolumeFlags;
  UINT8 Reserved6[3];
  // RemoveAcceleration and FinishCacheSync take this address as UINT8*. Pass the address of the
  // member inside the record, because a copy of the byte in a local variable has a different
  // address.
  UINT8 AccelRef;  // only its address is used: it names the volume to the driver
  UINT8 Reserved7[12];
  UINT8 CacheState;
  UINT8 CacheDirty;
  UINT8 Reserved8[10];
  UINT32 MigrType;
  UINT8 Bootable;
  UINT8 Reserved9[3];
  UINT32 StateCode;
  UINT32 RaidLevelCode;
  UINT8 Reserved10[4];
  UINT32 CacheModeCode;
  UINT32 CacheDetailCode;
  UINT8 Reserved11[16];
};
static_assert(sizeof(RAID_VOLUME_INFO) == 128);
static_assert(offsetof(RAID_VOLUME_INFO, Name) == 0);
static_assert(offsetof(RAID_VOLUME_INFO, TargetId) == 17);
static_assert(offsetof(RAID_VOLUME_INFO, RaidLevel) == 20);
static_assert(offsetof(RAID_VOLUME_INFO, TotalBlocks) == 24);
static_assert(offsetof(RAID_VOLUME_INFO, StripSize) == 32);
static_assert(offsetof(RAID_VOLUME_INFO, MemberDisks) == 34);
static_assert(offsetof(RAID_VOLUME_INFO, MapState) == 36);
static_assert(offsetof(RAID_VOLUME_INFO, DomainsMirrors) == 40);
static_assert(offsetof(RAID_VOLUME_INFO, MigrState) == 44);
static_assert(offsetof(RAID_VOLUME_INFO, Array) == 48);
static_assert(offsetof(RAID_VOLUME_INFO, VolumeFlags) == 52);
static_assert(offsetof(RAID_VOLUME_INFO, AccelRef) == 59);
static_assert(offsetof(RAID_VOLUME_INFO, CacheState) == 72);
static_assert(offsetof(RAID_VOLUME_INFO, CacheDirty) == 73);
static_assert(offsetof(RAID_VOLUME_INFO, MigrType) == 84);
static_assert(offsetof(RAID_VOLUME_INFO, Bootable) == 88);
static_assert(offsetof(RAID_VOLUME_INFO, StateCode) == 92);
static_assert(offsetof(RAID_VOLUME_INFO, RaidLevelCode) == 96);
static_assert(offsetof(RAID_VOLUME_INFO, CacheModeCode) == 104);
static_assert(offsetof(RAID_VOLUME_INFO, CacheDetailCode) == 108);

// One array, filled by GetArrayInfo; 16 bytes.
struct RAID_ARRAY_INFO {
  UINT8 NumDisks;
  UINT8 RAIDDevs;
  UINT8 Reserved1[2];
  // Array sizes are in MB while the disk and volume records count blocks, so convert before
  // comparing them.
  UINT32 FreeMB;
  UINT32 State;
  UINT32 TotalMB;
};
static_assert(sizeof(RAID_ARRAY_INFO) == 16);
static_assert(offsetof(RAID_ARRAY_INFO, NumDisks) == 0);
static_assert(offsetof(RAID_ARRAY_INFO, RAIDDevs) == 1);
static_assert(offsetof(RAID_ARRAY_INFO, FreeMB) == 4);
static_assert(offsetof(RAID_ARRAY_INFO, State) == 8);
static_assert(offsetof(RAID_ARRAY_INFO, TotalMB) == 12);

// The driver's version table: 16-bit entries owned by the driver. Entries 0
// to 2 and 7 to 9 are not read by the tool.
#define VERSION_ENTRY_MAJOR 3
#define VERSION_ENTRY_MINOR 4
#define VERSION_ENTRY_BUILD 5
#define VERSION_ENTRY_REVISION 6
// This is the index of the entry that holds the limit, not the limit itself: read Entry[10] to get
// the number of disks.
#define VERSION_ENTRY_MAX_ARRAY_DISKS 10
// One more than the highest index, 10 + 1; a new last entry has to raise it, and the 22-byte size
// check below with it.
#define VERSION_TABLE_ENTRIES 11

// GetVersionTable returns a const pointer to this, so a caller reads it in place and must not free
// it. Entries are two bytes each, which puts VERSION_ENTRY_MAJOR at byte 6.
struct RAID_VERSION_TABLE {
  UINT16 Entry[VERSION_TABLE_ENTRIES];
};
static_assert(sizeof(RAID_VERSION_TABLE) == 22);
static_assert(offsetof(RAID_VERSION_TABLE, Entry) == 0);

// The fast-drive concatenated volume; 64 bytes.
#define QUENTA_MIGRATION_CREATION 1u
// The migration and separation values both start at 1, so a zeroed record matches none of them.
#define QUENTA_MIGRATION_SEPARATION 2u
#define QUENTA_SEPARATION_NOT_SAFE 1u
#define QUENTA_SEPARATION_SAFE 2u

// GetQuentaVolumeInfo takes a pointer to this and no index, so a call cannot choose among several
// such volumes.
struct QUENTA_VOLUME_INFO {
  UINT64 TotalBlocks;
  UINT8 Reserved1[4];
  UINT32 MigrationType;
  UINT32 SeparationMode;
  // Much longer than the 16-byte name of RAID_VOLUME_INFO; a buffer sized for that one is too
  // small here. 20 + 44 gives the 64 bytes.
  CHAR8 Name[44];
};
static_assert(sizeof(QUENTA_VOLUME_INFO) == 64);
static_assert(offsetof(QUENTA_VOLUME_INFO, TotalBlocks) == 0);
static_assert(offsetof(QUENTA_VOLUME_INFO, MigrationType) == 12);
static_assert(offsetof(QUENTA_VOLUME_INFO, SeparationMode) == 16);
static_assert(offsetof(QUENTA_VOLUME_INFO, Name) == 20);

// What volume creation hands to CreateVolume; 24 bytes.
#define CREATE_SIZE_MAX 0xFFFFFFFFu

// One record serves both uses of CreateVolume: a query for the possible size, and the creation
// itself with Commit 1. The query writes into it, which is why the operation takes a non-const
// pointer.
struct VOLUME_CREATE_PARAMS {
  // Only the pointer is in the record, so the text must stay valid for the length of the call.
  const CHAR8* Name;
  // A caller that wants less than the largest size has to store its own figure again after the
  // query, as the query overwrote it.
  UINT32 SizeMB;  // the query call writes the largest possible size here
  UINT16 StripSize;
  UINT8 Reserved1[2];
  UINT32 RaidLevel;
  UINT8 SyncMode;  // recovery volumes: 1 Manual, 0 Auto
  UINT8 Reserved2[3];
};
static_assert(sizeof(VOLUME_CREATE_PARAMS) == 24);
static_assert(offsetof(VOLUME_CREATE_PARAMS, Name) == 0);
static_assert(offsetof(VOLUME_CREATE_PARAMS, SizeMB) == 8);
static_assert(offsetof(VOLUME_CREATE_PARAMS, StripSize) == 12);
static_assert(offsetof(VOLUME_CREATE_PARAMS, RaidLevel) == 16);
static_assert(offsetof(VOLUME_CREATE_PARAMS, SyncMode) == 20);

// The separation progress callback and its context.
#define SEPARATION_PROGRESS_FAILED 0xFFFFFFFFu

// The driver calls this, so the function must be declared EFIAPI or its arguments may arrive in
// the wrong registers. Check Percent for SEPARATION_PROGRESS_FAILED before using it as a
// percentage: 0xFFFFFFFF is far above 100, and reads as -1 once cast to INT32.
typedef VOID(EFIAPI* SEPARATION_PROGRESS_CALLBACK)(VOID* Context, UINT32 Percent);

// Context is handed back as the callback's first argument, so a callback can reach its own state
// without globals.
struct DECONCAT_PROGRESS {
  SEPARATION_PROGRESS_CALLBACK Callback;
  VOID* Context;
};
static_assert(sizeof(DECONCAT_PROGRESS) == 16);
static_assert(offsetof(DECONCAT_PROGRESS, Callback) == 0);
static_assert(offsetof(DECONCAT_PROGRESS, Context) == 8);

struct PROGRESS_BAR {
  // Signed, while the callback's Percent is unsigned. Comparing the two directly converts a
  // negative value, so -1 would equal SEPARATION_PROGRESS_FAILED; cast first.
  INT32 LastPercent;
  INT32 Width;
};
static_assert(sizeof(PROGRESS_BAR) == 8);
static_assert(offsetof(PROGRESS_BAR, LastPercent) == 0);
static_assert(offsetof(PROGRESS_BAR, Width) == 4);

// The protocol: 54 slots of 8 bytes. Slot 0 holds the version and size, slot
// 1 the instance name, slots 2 to 53 one operation each (null when the driver
// does not offer it). Slots 25, 26, 27, 30 and 31 are never used by the tool.
struct RAID_CONFIG_PROTOCOL;

// Slot 0 is shared by two 32-bit numbers, so the size is 8 + 8 + 52 * 8 = 432. Inserting a member
// shifts every later slot and breaks drivers built against the old order. Most operations take no
// This, so their arguments do not say which instance is meant: call them through the pointer of
// the instance you want. Fetch an operation with RaidOperation, which checks the declared size and
// null.
struct RAID_CONFIG_PROTOCOL {
  UINT32 ProtocolVersion;
  // Set by the instance and possibly smaller than this definition. A size of 200 covers slots 0 to
  // 24, as 25 * 8 = 200, and slot 25 must then not be read.
  UINT32 InterfaceSize;
  const CHAR8* Name;
  UINT8(EFIAPI* GetArrayCount)(VOID);                                                      // 2
  UINT32(EFIAPI* GetArrayInfo)(UINT8 ArrayIndex, RAID_ARRAY_INFO* Info);                   // 3
  UINT32(EFIAPI* GetDiskInfo)(UINT8 DiskIndex, RAID_DISK_INFO* Info);                      // 4
  UINT32(EFIAPI* CreateVolume)(VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                               UINT8 DeletePartitionTable);                                // 5
  UINT32(EFIAPI* GetVolumeInfo)(UINT8 VolumeIndex, RAID_VOLUME_INFO* Info);                // 6
  UINT32(EFIAPI* SetDiskSelection)(UINT8 DiskIndex, UINT8 Selected, UINT8 Role);           // 7
  UINT32(EFIAPI* DeleteVolume)(UINT8 VolumeIndex);                                         // 8
  UINT16(EFIAPI* GetMinVolumeSize)(RAID_CONFIG_PROTOCOL* This);                            // 9
  UINT8(EFIAPI* IsArrayUsable)(UINT8 ArrayIndex, UINT32 RaidLevel);                        // 10
  UINT32(EFIAPI* GetDiskMask)(UINT32 RaidLevel, UINT8 SetSelector);                        // 11
  UINT32(EFIAPI* GetDefaultRaidLevel)(RAID_CONFIG_PROTOCOL* This);                         // 12
  UINT32(EFIAPI* ResetDisk)(UINT8 DiskIndex);                                              // 13
  UINT16(EFIAPI* GetStripSizeMask)(UINT32 RaidLevel);                                      // 14
  // The text may be null, as recorded answers for the text operations can be, so test it before
  // printing.
  const CHAR8*(EFIAPI* GetStatusText)(UINT32 Status);                                      // 15
  const CHAR8*(EFIAPI* GetCodeText)(UINT32 Code);                                          // 16
  UINT8(EFIAPI* GetDiskCount)(VOID);                                                       // 17
  UINT8(EFIAPI* GetVolumeCount)(VOID);                                                     // 18
  UINT8(EFIAPI* GetPresentDiskCount)(VOID);                                                // 19
  UINT16(EFIAPI* StripBitToSize)(UINT16 StripBit);                                         // 20
  UINT32(EFIAPI* MarkSpare)(UINT8 DiskIndex);                                              // 21
  UINT8(EFIAPI* IsFeatureSupported)(UINT32 Feature);                                       // 22
  const RAID_VERSION_TABLE*(EFIAPI* GetVersionTable)(RAID_CONFIG_PROTOCOL* This);          // 23
  UINT32(EFIAPI* AccelerateVolume)(const CHAR8* VolumeName, const CHAR8* CacheVolumeName,
                                   UINT8 Mode);                                            // 24
  // Placeholders keep IsHiddenVolume at slot 28; being VOID*, they cannot be called by mistake.
  VOID* Reserved25;                                                                        // 25
  VOID* Reserved26;                                                                        // 26
  VOID* Reserved27;                                                                        // 27
  UINT8(EFIAPI* IsHiddenVolume)(const RAID_VOLUME_INFO* Info);                             // 28
  UINT8(EFIAPI* IsCacheDisk)(const RAID_DISK_INFO* Info);                                  // 29
  VOID* Reserved30;                                                                        // 30
  VOID* Reserved31;                                                                        // 31
  UINT8(EFIAPI* CommitChanges)(RAID_CONFIG_PROTOCOL* This);                                // 32
  UINT32(EFIAPI* EnableRecoveryDisk)(UINT8 VolumeIndex, UINT8 Action);                     // 33
  UINT8(EFIAPI* IsRecoveryActionValid)(UINT8 VolumeIndex, UINT8 Action);                   // 34
  UINT32(EFIAPI* RemoveAcceleration)(UINT8* AccelRef, UINT8* MetadataRemoved);             // 35
  UINT8(EFIAPI* IsHibernated)(RAID_CONFIG_PROTOCOL* This);                                 // 36
  UINT8(EFIAPI* IsVolumeAccelerated)(const RAID_VOLUME_INFO* Info);                        // 37
  // A cache write-back spans several calls: this one prepares it, SyncCacheBlocks takes an offset,
  // and FinishCacheSync ends it.
  UINT32(EFIAPI* PrepareCacheSync)(UINT8 Flag);                                            // 38
  UINT16(EFIAPI* SyncCacheBlocks)(UINT32 Offset);                                          // 39
  VOID(EFIAPI* FinishCacheSync)(UINT8* AccelRef);                                          // 40
  UINT32(EFIAPI* GetCacheSyncLength)(RAID_CONFIG_PROTOCOL* This);                          // 41
  UINT16(EFIAPI* GetDefaultStripSize)(UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd);    // 42
  UINT8(EFIAPI* GetMinDiskCount)(UINT32 RaidLevel);                                        // 43
  UINT32(EFIAPI* CheckDiskCount)(UINT8 DiskCount, UINT32 RaidLevel);                       // 44
  UINT16(EFIAPI* StripSizeToBit)(UINT16 StripSizeKB);                                      // 45
  // This header does not define how an id is packed, so split ids with these two operations and
  // build them with MakeDeviceId, not with shifts in the caller.
  UINT8(EFIAPI* GetDeviceIdMajor)(UINT32 DeviceId);                                        // 46
  UINT8(EFIAPI* GetDeviceIdMinor)(UINT32 DeviceId);                                        // 47
  UINT32(EFIAPI* MakeDeviceId)(UINT8 Major, UINT8 Minor);                                  // 48
  const CHAR8*(EFIAPI* GetDiskTypeText)(UINT32 DeviceId);                                  // 49
  const CHAR8*(EFIAPI* GetInterfaceText)(UINT8 Major);                                     // 50
  // The answer is 16 bits wide and signed. Judge it in that width: -1 is 0xFFFF as 16 bits but
  // 0xFFFFFFFF once widened to 32.
  INT16(EFIAPI* Concatenate)(const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart,
                             UINT32 Reserved);                                             // 51
  INT16(EFIAPI* Deconcatenate)(UINT8 Safe, DECONCAT_PROGRESS* Progress);                   // 52
  UINT32(EFIAPI* GetQuentaVolumeInfo)(QUENTA_VOLUME_INFO* Info);                           // 53
};
// The protocol version this definition describes, and its whole size.
#define RAID_PROTOCOL_VERSION 25u
// 54 slots of 8 bytes. An added slot changes this, RAID_PROTOCOL_SLOTS and the table in
// raid_slots.cpp together.
#define RAID_INTERFACE_SIZE 432u
static_assert(sizeof(RAID_CONFIG_PROTOCOL) == RAID_INTERFACE_SIZE);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, ProtocolVersion) == 0);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, InterfaceSize) == 4);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, Name) == 1 * 8);
// Operations have equal size, so a member inserted between two pinned slots moves the next pinned
// one and stops the build here.
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetArrayCount) == 2 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, CreateVolume) == 5 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetStatusText) == 15 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetVersionTable) == 23 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, AccelerateVolume) == 24 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, IsHiddenVolume) == 28 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, CommitChanges) == 32 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, IsVolumeAccelerated) == 37 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetCacheSyncLength) == 41 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetDeviceIdMajor) == 46 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, Concatenate) == 51 * 8);
static_assert(offsetof(RAID_CONFIG_PROTOCOL, GetQuentaVolumeInfo) == 53 * 8);

// Slot numbers, for call logs and pinned answers.
#define RAID_SLOT_OF(member) (offsetof(RAID_CONFIG_PROTOCOL, member) / 8)
#define RAID_PROTOCOL_SLOTS 54
