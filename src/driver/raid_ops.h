// The driver operations on a controller the run resolved once: one wrapper
// per slot of RAID_CONFIG_PROTOCOL. A wrapper calls the slot of the
// controller's interface and hands its result back unchanged; without an
// interface, or when the interface does not offer the slot, it returns the
// fixed value noted beside it.
#pragma once

#include "protocol/raid_protocol.h"
#include "raid_handshake.h"

// A controller the run addresses: the name the tool gives it, which the
// reports print, and the interface found for that name when the run began
// (null when no opened instance answers to it).
struct RAID_CONTROLLER {
  const CHAR8* Name;
  RAID_CONFIG_PROTOCOL* Interface;
};

// What a run that addresses no controller holds: every wrapper answers its
// fixed value.
inline constexpr RAID_CONTROLLER kNoController = {"", nullptr};

// The controller Name addresses among the opened instances, in handle
// order: the first whose name begins with Name, in any letter case (an
// empty Name therefore finds interface 0; an instance that publishes no
// name has the empty name).
RAID_CONTROLLER RaidFindController(const RAID_INSTANCES* Found, const CHAR8* Name);

// True when the controller's interface offers the operation in Slot
// (RAID_SLOT_OF): the slot lies within its size and is not null.
BOOLEAN OffersOperation(const RAID_CONTROLLER* Controller, UINTN Slot);

UINT8 GetArrayCount(const RAID_CONTROLLER* Controller);                                           // 0xFF
UINT32 GetArrayInfo(const RAID_CONTROLLER* Controller, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info);  // 28
UINT32 GetDiskInfo(const RAID_CONTROLLER* Controller, UINT8 DiskIndex, RAID_DISK_INFO* Info);     // 28
UINT32 CreateVolume(const RAID_CONTROLLER* Controller, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                    UINT8 DeletePartitionTable);                                                  // 28
UINT32 GetVolumeInfo(const RAID_CONTROLLER* Controller, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info);  // 28
UINT32 SetDiskSelection(const RAID_CONTROLLER* Controller, UINT8 DiskIndex, UINT8 Selected, UINT8 Role);  // 28
UINT32 DeleteVolume(const RAID_CONTROLLER* Controller, UINT8 VolumeIndex);                        // 28
UINT16 GetMinVolumeSize(const RAID_CONTROLLER* Controller);                                       // 0
UINT8 IsArrayUsable(const RAID_CONTROLLER* Controller, UINT8 ArrayIndex, UINT32 RaidLevel);       // 0
UINT32 GetDiskMask(const RAID_CONTROLLER* Controller, UINT32 RaidLevel, UINT8 SetSelector);       // 0
UINT32 GetDefaultRaidLevel(const RAID_CONTROLLER* Controller);                                    // 0
UINT32 ResetDisk(const RAID_CONTROLLER* Controller, UINT8 DiskIndex);                             // 28
UINT16 GetStripSizeMask(const RAID_CONTROLLER* Controller, UINT32 RaidLevel);                     // 0
const CHAR8* GetStatusText(const RAID_CONTROLLER* Controller, UINT32 Status);                     // null
const CHAR8* GetCodeText(const RAID_CONTROLLER* Controller, UINT32 Code);                         // null
UINT8 GetDiskCount(const RAID_CONTROLLER* Controller);                                            // 0xFF
UINT8 GetVolumeCount(const RAID_CONTROLLER* Controller);                                          // 0xFF
UINT8 GetPresentDiskCount(const RAID_CONTROLLER* Controller);                                     // 0xFF
UINT16 StripBitToSize(const RAID_CONTROLLER* Controller, UINT16 StripBit);                        // 128
UINT32 MarkSpare(const RAID_CONTROLLER* Controller, UINT8 DiskIndex);                             // 28
UINT8 IsFeatureSupported(const RAID_CONTROLLER* Controller, UINT32 Feature);                      // 0
const RAID_VERSION_TABLE* GetVersionTable(const RAID_CONTROLLER* Controller);                     // null
UINT32 AccelerateVolume(const RAID_CONTROLLER* Controller, const CHAR8* VolumeName, const CHAR8* CacheVolumeName,
                        UINT8 Mode);                                                              // 28
UINT8 IsHiddenVolume(const RAID_CONTROLLER* Controller, const RAID_VOLUME_INFO* Info);            // 0
UINT8 IsCacheDisk(const RAID_CONTROLLER* Controller, const RAID_DISK_INFO* Info);                 // 0
UINT8 CommitChanges(const RAID_CONTROLLER* Controller);                                           // 0
UINT32 EnableRecoveryDisk(const RAID_CONTROLLER* Controller, UINT8 VolumeIndex, UINT8 Action);    // 28
UINT8 IsRecoveryActionValid(const RAID_CONTROLLER* Controller, UINT8 VolumeIndex, UINT8 Action);  // 0
UINT32 RemoveAcceleration(const RAID_CONTROLLER* Controller, UINT8* AccelRef, UINT8* MetadataRemoved);  // 28
UINT8 IsHibernated(const RAID_CONTROLLER* Controller);                                            // 0
UINT8 IsVolumeAccelerated(const RAID_CONTROLLER* Controller, const RAID_VOLUME_INFO* Info);       // 28 (true)
UINT32 PrepareCacheSync(const RAID_CONTROLLER* Controller, UINT8 Flag);                           // 28
UINT16 SyncCacheBlocks(const RAID_CONTROLLER* Controller, UINT32 Offset);                         // 28
VOID FinishCacheSync(const RAID_CONTROLLER* Controller, UINT8* AccelRef);                         // none
UINT32 GetCacheSyncLength(const RAID_CONTROLLER* Controller);                                     // 28
UINT16 GetDefaultStripSize(const RAID_CONTROLLER* Controller, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd);  // 128
UINT8 GetMinDiskCount(const RAID_CONTROLLER* Controller, UINT32 RaidLevel);                       // 2
UINT32 CheckDiskCount(const RAID_CONTROLLER* Controller, UINT8 DiskCount, UINT32 RaidLevel);      // 8
UINT16 StripSizeToBit(const RAID_CONTROLLER* Controller, UINT16 StripSizeKB);                     // 128
UINT8 GetDeviceIdMajor(const RAID_CONTROLLER* Controller, UINT32 DeviceId);                       // 0
UINT8 GetDeviceIdMinor(const RAID_CONTROLLER* Controller, UINT32 DeviceId);                       // DeviceId & 0xFF
UINT32 MakeDeviceId(const RAID_CONTROLLER* Controller, UINT8 Major, UINT8 Minor);                 // Minor
const CHAR8* GetDiskTypeText(const RAID_CONTROLLER* Controller, UINT32 DeviceId);                 // null
const CHAR8* GetInterfaceText(const RAID_CONTROLLER* Controller, UINT8 Major);                    // null
INT16 Concatenate(const RAID_CONTROLLER* Controller, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart,
                  UINT32 Reserved);                                                               // 0
INT16 Deconcatenate(const RAID_CONTROLLER* Controller, UINT8 Safe, DECONCAT_PROGRESS* Progress);  // 0
UINT32 GetQuentaVolumeInfo(const RAID_CONTROLLER* Controller, QUENTA_VOLUME_INFO* Info);          // 28
