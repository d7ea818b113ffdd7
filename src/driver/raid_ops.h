// The driver operations, reached by controller name: one wrapper per slot of
// RAID_CONFIG_PROTOCOL. A wrapper finds the first interface whose name begins
// with the given name (any letter case), calls the slot and hands its result
// back unchanged; with no such interface, or an empty slot, it returns the
// fixed value noted beside it.
#pragma once

#include "protocol/raid_protocol.h"

// The interfaces opened by the main routine, in handle order.
extern RAID_CONFIG_PROTOCOL** gRaidConfigInterfaces;
extern UINT8 gRaidConfigInterfaceCount;

#define NO_CONTROLLER 0xFF

UINT8 FindController(const CHAR8* Controller);

// True when the interface that Controller names offers the operation in
// Slot (RAID_SLOT_OF): the slot lies within its size and is not null.
BOOLEAN OffersOperation(const CHAR8* Controller, UINTN Slot);

UINT8 GetArrayCount(const CHAR8* Controller);                                            // 0xFF
UINT32 GetArrayInfo(const CHAR8* Controller, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info);   // 28
UINT32 GetDiskInfo(const CHAR8* Controller, UINT8 DiskIndex, RAID_DISK_INFO* Info);      // 28
UINT32 CreateVolume(const CHAR8* Controller, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                    UINT8 DeletePartitionTable);                                         // 28
UINT32 GetVolumeInfo(const CHAR8* Controller, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info);  // 28
UINT32 SetDiskSelection(const CHAR8* Controller, UINT8 DiskIndex, UINT8 Selected, UINT8 Role);  // 28
UINT32 DeleteVolume(const CHAR8* Controller, UINT8 VolumeIndex);                         // 28
UINT16 GetMinVolumeSize(const CHAR8* Controller);                                        // 0
UINT8 IsArrayUsable(const CHAR8* Controller, UINT8 ArrayIndex, UINT32 RaidLevel);        // 0
UINT32 GetDiskMask(const CHAR8* Controller, UINT32 RaidLevel, UINT8 SetSelector);        // 0
UINT32 GetDefaultRaidLevel(const CHAR8* Controller);                                     // 0
UINT32 ResetDisk(const CHAR8* Controller, UINT8 DiskIndex);                              // 28
UINT16 GetStripSizeMask(const CHAR8* Controller, UINT32 RaidLevel);                      // 0
const CHAR8* GetStatusText(const CHAR8* Controller, UINT32 Status);                      // null
const CHAR8* GetCodeText(const CHAR8* Controller, UINT32 Code);                          // null
UINT8 GetDiskCount(const CHAR8* Controller);                                             // 0xFF
UINT8 GetVolumeCount(const CHAR8* Controller);                                           // 0xFF
UINT8 GetPresentDiskCount(const CHAR8* Controller);                                      // 0xFF
UINT16 StripBitToSize(const CHAR8* Controller, UINT16 StripBit);                         // 128
UINT32 MarkSpare(const CHAR8* Controller, UINT8 DiskIndex);                              // 28
UINT8 IsFeatureSupported(const CHAR8* Controller, UINT32 Feature);                       // 0
const RAID_VERSION_TABLE* GetVersionTable(const CHAR8* Controller);                      // null
UINT32 AccelerateVolume(const CHAR8* Controller, const CHAR8* VolumeName, const CHAR8* CacheVolumeName,
                        UINT8 Mode);                                                     // 28
UINT8 IsHiddenVolume(const CHAR8* Controller, const RAID_VOLUME_INFO* Info);             // 0
UINT8 IsCacheDisk(const CHAR8* Controller, const RAID_DISK_INFO* Info);                  // 0
UINT8 CommitChanges(const CHAR8* Controller);                                            // 0
UINT32 EnableRecoveryDisk(const CHAR8* Controller, UINT8 VolumeIndex, UINT8 Action);     // 28
UINT8 IsRecoveryActionValid(const CHAR8* Controller, UINT8 VolumeIndex, UINT8 Action);   // 0
UINT32 RemoveAcceleration(const CHAR8* Controller, UINT8* AccelRef, UINT8* MetadataRemoved);  // 28
UINT8 IsHibernated(const CHAR8* Controller);                                             // 0
UINT8 IsVolumeAccelerated(const CHAR8* Controller, const RAID_VOLUME_INFO* Info);        // 28 (true)
UINT32 PrepareCacheSync(const CHAR8* Controller, UINT8 Flag);                            // 28
UINT16 SyncCacheBlocks(const CHAR8* Controller, UINT32 Offset);                          // 28
VOID FinishCacheSync(const CHAR8* Controller, UINT8* AccelRef);                          // none
UINT32 GetCacheSyncLength(const CHAR8* Controller);                                      // 28
UINT16 GetDefaultStripSize(const CHAR8* Controller, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd);  // 128
UINT8 GetMinDiskCount(const CHAR8* Controller, UINT32 RaidLevel);                        // 2
UINT32 CheckDiskCount(const CHAR8* Controller, UINT8 DiskCount, UINT32 RaidLevel);       // 8
UINT16 StripSizeToBit(const CHAR8* Controller, UINT16 StripSizeKB);                      // 128
UINT8 GetDeviceIdMajor(const CHAR8* Controller, UINT32 DeviceId);                        // 0
UINT8 GetDeviceIdMinor(const CHAR8* Controller, UINT32 DeviceId);                        // low 8 bits of DeviceId
UINT32 MakeDeviceId(const CHAR8* Controller, UINT8 Major, UINT8 Minor);                  // Minor
const CHAR8* GetDiskTypeText(const CHAR8* Controller, UINT32 DeviceId);                  // null
const CHAR8* GetInterfaceText(const CHAR8* Controller, UINT8 Major);                     // null
INT16 Concatenate(const CHAR8* Controller, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart,
                  UINT32 Reserved);                                                      // 0
INT16 Deconcatenate(const CHAR8* Controller, UINT8 Safe, DECONCAT_PROGRESS* Progress);   // 0
UINT32 GetQuentaVolumeInfo(const CHAR8* Controller, QUENTA_VOLUME_INFO* Info);           // 28
