// The model's answer to each operation of RAID_CONFIG_PROTOCOL, for one
// instance. The per-instance entry points (sim_thunks.cpp) log the call,
// apply a pinned answer and call these.
#pragma once

#include "sim_model.h"

// Counts, records and questions (sim_ops_query.cpp).
UINT8 SimOpGetArrayCount(UINT8 Instance);
UINT32 SimOpGetArrayInfo(UINT8 Instance, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info);
UINT32 SimOpGetDiskInfo(UINT8 Instance, UINT8 DiskIndex, RAID_DISK_INFO* Info);
UINT32 SimOpGetVolumeInfo(UINT8 Instance, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info);
UINT8 SimOpGetDiskCount(UINT8 Instance);
UINT8 SimOpGetVolumeCount(UINT8 Instance);
UINT8 SimOpGetPresentDiskCount(UINT8 Instance);
UINT16 SimOpGetMinVolumeSize(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);
UINT8 SimOpIsArrayUsable(UINT8 Instance, UINT8 ArrayIndex, UINT32 RaidLevel);
UINT32 SimOpGetDiskMask(UINT8 Instance, UINT32 RaidLevel, UINT8 SetSelector);
UINT32 SimOpGetDefaultRaidLevel(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);
UINT16 SimOpGetStripSizeMask(UINT8 Instance, UINT32 RaidLevel);
const CHAR8* SimOpGetStatusText(UINT8 Instance, UINT32 Status);
const CHAR8* SimOpGetCodeText(UINT8 Instance, UINT32 Code);
UINT16 SimOpStripBitToSize(UINT8 Instance, UINT16 StripBit);
// Feature is a bit number in the instance's Features mask. SimOpAccelerateVolume tests bit 7 of
// the same mask itself and answers SIM_STATUS_NOT_SUPPORTED when it is clear.
UINT8 SimOpIsFeatureSupported(UINT8 Instance, UINT32 Feature);
const RAID_VERSION_TABLE* SimOpGetVersionTable(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);
UINT8 SimOpIsHibernated(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);
UINT16 SimOpGetDefaultStripSize(UINT8 Instance, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd);
UINT8 SimOpGetMinDiskCount(UINT8 Instance, UINT32 RaidLevel);
UINT32 SimOpCheckDiskCount(UINT8 Instance, UINT8 DiskCount, UINT32 RaidLevel);
UINT16 SimOpStripSizeToBit(UINT8 Instance, UINT16 StripSizeKB);
UINT8 SimOpGetDeviceIdMajor(UINT8 Instance, UINT32 DeviceId);
UINT8 SimOpGetDeviceIdMinor(UINT8 Instance, UINT32 DeviceId);
UINT32 SimOpMakeDeviceId(UINT8 Instance, UINT8 Major, UINT8 Minor);
const CHAR8* SimOpGetDiskTypeText(UINT8 Instance, UINT32 DeviceId);
const CHAR8* SimOpGetInterfaceText(UINT8 Instance, UINT8 Major);
UINT8 SimOpCommitChanges(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);

// Volumes and disks (sim_ops_volume.cpp).
UINT32 SimOpSetDiskSelection(UINT8 Instance, UINT8 DiskIndex, UINT8 Selected, UINT8 Role);
// The disk marks left by SimOpSetDiskSelection are meant for the next call of this, so the
// selection has to come first.
UINT32 SimOpCreateVolume(UINT8 Instance, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                         UINT8 DeletePartitionTable);
UINT32 SimOpDeleteVolume(UINT8 Instance, UINT8 VolumeIndex);
UINT32 SimOpResetDisk(UINT8 Instance, UINT8 DiskIndex);
UINT32 SimOpMarkSpare(UINT8 Instance, UINT8 DiskIndex);

// Acceleration and recovery volumes (sim_ops_accel.cpp).
UINT32 SimOpAccelerateVolume(UINT8 Instance, const CHAR8* VolumeName, const CHAR8* CacheVolumeName, UINT8 Mode);
// A record with the member name counts as hidden even when it matches no volume of the model.
// Otherwise the volume must be marked hidden or be the cache of another one; a null Info gives 0.
UINT8 SimOpIsHiddenVolume(UINT8 Instance, const RAID_VOLUME_INFO* Info);
// An answer recorded for the disk's DeviceId takes precedence over the model. Without one, the
// disk must be a member of the array that holds a cache volume.
UINT8 SimOpIsCacheDisk(UINT8 Instance, const RAID_DISK_INFO* Info);
UINT8 SimOpIsVolumeAccelerated(UINT8 Instance, const RAID_VOLUME_INFO* Info);
// AccelRef must point at that byte inside a whole RAID_VOLUME_INFO, because the record's start is
// computed back from it. MetadataRemoved is only ever set to 1, so the caller has to clear it
// beforehand. Removing a volume can shift the indexes of others, so indexes held from before
// should be read again.
UINT32 SimOpRemoveAcceleration(UINT8 Instance, UINT8* AccelRef, UINT8* MetadataRemoved);
// Starts a sync and clears an earlier failure, so a failed sync can be retried by calling this
// again.
UINT32 SimOpPrepareCacheSync(UINT8 Instance, UINT8 Flag);
// Returns 0 for a step that worked and 1 for an offset listed as failing. That failure sticks:
// later good steps do not undo it, and SimOpFinishCacheSync then refuses.
UINT16 SimOpSyncCacheBlocks(UINT8 Instance, UINT32 Offset);
// Returns 1 for success, unlike the status-returning operations, where 0 is success. On refusal
// the volume stays dirty and the sync stays as it was.
UINT8 SimOpFinishCacheSync(UINT8 Instance, UINT8* AccelRef);
// A length given by the scenario wins, even if it is 0; otherwise a dirty accelerated volume gives
// 4096 and anything else 0.
UINT32 SimOpGetCacheSyncLength(UINT8 Instance, RAID_CONFIG_PROTOCOL* This);
// Accepts exactly what SimOpIsRecoveryActionValid accepts, then drops a given state code so that
// the refresh can derive one for the new mode.
UINT32 SimOpEnableRecoveryDisk(UINT8 Instance, UINT8 VolumeIndex, UINT8 Action);
UINT8 SimOpIsRecoveryActionValid(UINT8 Instance, UINT8 VolumeIndex, UINT8 Action);

// The Quenta volume (sim_ops_quenta.cpp).
INT16 SimOpConcatenate(UINT8 Instance, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart,
                       UINT32 Reserved);
INT16 SimOpDeconcatenate(UINT8 Instance, UINT8 Safe, DECONCAT_PROGRESS* Progress);
UINT32 SimOpGetQuentaVolumeInfo(UINT8 Instance, QUENTA_VOLUME_INFO* Info);

// Driver statuses the model answers with (their texts: sim_texts.cpp).
#define SIM_STATUS_OK 0u
#define SIM_STATUS_INVALID_PARAMETER 1u
#define SIM_STATUS_INVALID_DISK 2u
#define SIM_STATUS_INVALID_VOLUME 3u
#define SIM_STATUS_INVALID_ARRAY 4u
#define SIM_STATUS_DISK_NOT_AVAILABLE 5u
#define SIM_STATUS_NAME_IN_USE 6u
#define SIM_STATUS_INVALID_NAME 7u
#define SIM_STATUS_NOT_SUPPORTED 8u
#define SIM_STATUS_INVALID_STRIP 11u
#define SIM_STATUS_SIZE_TOO_SMALL 12u
#define SIM_STATUS_NO_SPACE 13u
#define SIM_STATUS_VOLUME_NOT_FOUND 14u
#define SIM_STATUS_NO_METADATA 15u
#define SIM_STATUS_ARRAY_NOT_USABLE 16u
#define SIM_STATUS_NO_ROOM 17u
#define SIM_STATUS_SMART_EVENT 18u
#define SIM_STATUS_DISK_FAILED 19u
#define SIM_STATUS_INVALID_RECOVERY 20u
#define SIM_STATUS_ALREADY_SPARE 21u
#define SIM_STATUS_DISK_IN_USE 22u
#define SIM_STATUS_ALREADY_ACCELERATED 23u
// Checked before SIM_STATUS_ALREADY_ACCELERATED: with a pair in place, naming its cache volume
// again gives 24, while naming another existing volume as the cache gives 23.
#define SIM_STATUS_CACHE_IN_USE 24u
#define SIM_STATUS_CACHE_UNSUITABLE 25u
#define SIM_STATUS_VOLUME_UNSUITABLE 26u
// The cache volume has fewer than 16 * 1024 * 2048 = 33554432 blocks; exactly that many is
// accepted.
#define SIM_STATUS_CACHE_SIZE 27u
#define SIM_STATUS_LOCKED 29u
#define SIM_STATUS_IN_ACCELERATION 30u
#define SIM_STATUS_NOT_ACCELERATED 31u

// Statuses of Concatenate and Deconcatenate.
#define SIM_CONCAT_FAST_LARGER 5
// These numbers overlap the driver statuses with other meanings: 6 is SIM_STATUS_NAME_IN_USE
// there, so the two sets must not be mixed.
#define SIM_CONCAT_FAST_TOO_SMALL 6
#define SIM_CONCAT_FAST_NOT_FOUND 7
#define SIM_CONCAT_SLOW_NOT_FOUND 8
#define SIM_CONCAT_NONE_PRESENT 9
#define SIM_CONCAT_INVALID_MIGRATION 10
#define SIM_CONCAT_UNSUPPORTED_FAST 12
#define SIM_CONCAT_UNSUPPORTED_PLATFORM 13
#define SIM_CONCAT_INTERNAL_ERROR 14
#define SIM_CONCAT_DATA_LOST 15
