// The driver operations on a resolved controller: the lookup that resolves
// it, one wrapper per slot of RAID_CONFIG_PROTOCOL.
#include "raid_ops.h"

#include "frame/text.h"
#include "protocol/raid_slots.h"

// A driver that publishes no name is treated as one with an empty name.
static const CHAR8* InstanceName(const RAID_CONFIG_PROTOCOL* Interface) {
  if (Interface == nullptr || Interface->Name == nullptr) {
    return "";
  }
  return Interface->Name;
}

// The instance's name is read no further than the asked name and one byte
// more, where the two must end together unless the instance's goes on.
RAID_CONTROLLER RaidFindController(const RAID_INSTANCES* Found, const CHAR8* Name) {
  UINT16 Length = TextLength(Name);
  for (UINTN Index = 0; Index < Found->Opened; Index++) {
    if (CompareTextNoCase(InstanceName(Found->Interfaces[Index]), Name, Length) == 0) {
      return RAID_CONTROLLER{Name, Found->Interfaces[Index]};
    }
  }
  return RAID_CONTROLLER{Name, nullptr};
}

// Calls slot Member of the controller's interface when the interface offers
// it, else answers NoController. The interface was found once for the run:
// no wrapper looks for it again.
template <auto Member, typename R, typename... A>
static R CallDriver(const RAID_CONTROLLER* Controller, R NoController, A... Args) {
  auto Slot = RaidOperation<Member>(Controller->Interface);
  return Slot != nullptr ? Slot(Args...) : NoController;
}

// The operations that take the interface itself as their only argument.
template <auto Member, typename R>
static R CallDriverWithThis(const RAID_CONTROLLER* Controller, R NoController) {
  auto Slot = RaidOperation<Member>(Controller->Interface);
  return Slot != nullptr ? Slot(Controller->Interface) : NoController;
}

#define NO_STATUS 28u
static constexpr const CHAR8* kNoText = nullptr;
static constexpr const RAID_VERSION_TABLE* kNoTable = nullptr;
using P = RAID_CONFIG_PROTOCOL;
using CONTROLLER = const RAID_CONTROLLER*;

BOOLEAN OffersOperation(const RAID_CONTROLLER* Controller, UINTN Slot) {
  return RaidSlotOffered(Controller->Interface, Slot);
}

UINT8 GetArrayCount(CONTROLLER C) { return CallDriver<&P::GetArrayCount>(C, UINT8{0xFF}); }
UINT32 GetArrayInfo(CONTROLLER C, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info) {
  return CallDriver<&P::GetArrayInfo>(C, NO_STATUS, ArrayIndex, Info);
}
UINT32 GetDiskInfo(CONTROLLER C, UINT8 DiskIndex, RAID_DISK_INFO* Info) {
  return CallDriver<&P::GetDiskInfo>(C, NO_STATUS, DiskIndex, Info);
}
UINT32 CreateVolume(CONTROLLER C, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                    UINT8 DeletePartitionTable) {
  return CallDriver<&P::CreateVolume>(C, NO_STATUS, Params, ArrayIndex, Commit, DeletePartitionTable);
}
UINT32 GetVolumeInfo(CONTROLLER C, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::GetVolumeInfo>(C, NO_STATUS, VolumeIndex, Info);
}
UINT32 SetDiskSelection(CONTROLLER C, UINT8 DiskIndex, UINT8 Selected, UINT8 Role) {
  return CallDriver<&P::SetDiskSelection>(C, NO_STATUS, DiskIndex, Selected, Role);
}
UINT32 DeleteVolume(CONTROLLER C, UINT8 VolumeIndex) {
  return CallDriver<&P::DeleteVolume>(C, NO_STATUS, VolumeIndex);
}
UINT16 GetMinVolumeSize(CONTROLLER C) { return CallDriverWithThis<&P::GetMinVolumeSize>(C, UINT16{0}); }
UINT8 IsArrayUsable(CONTROLLER C, UINT8 ArrayIndex, UINT32 RaidLevel) {
  return CallDriver<&P::IsArrayUsable>(C, UINT8{0}, ArrayIndex, RaidLevel);
}
UINT32 GetDiskMask(CONTROLLER C, UINT32 RaidLevel, UINT8 SetSelector) {
  return CallDriver<&P::GetDiskMask>(C, UINT32{0}, RaidLevel, SetSelector);
}
UINT32 GetDefaultRaidLevel(CONTROLLER C) { return CallDriverWithThis<&P::GetDefaultRaidLevel>(C, UINT32{0}); }
UINT32 ResetDisk(CONTROLLER C, UINT8 DiskIndex) { return CallDriver<&P::ResetDisk>(C, NO_STATUS, DiskIndex); }
UINT16 GetStripSizeMask(CONTROLLER C, UINT32 RaidLevel) {
  return CallDriver<&P::GetStripSizeMask>(C, UINT16{0}, RaidLevel);
}
const CHAR8* GetStatusText(CONTROLLER C, UINT32 Status) { return CallDriver<&P::GetStatusText>(C, kNoText, Status); }
const CHAR8* GetCodeText(CONTROLLER C, UINT32 Code) { return CallDriver<&P::GetCodeText>(C, kNoText, Code); }
UINT8 GetDiskCount(CONTROLLER C) { return CallDriver<&P::GetDiskCount>(C, UINT8{0xFF}); }
UINT8 GetVolumeCount(CONTROLLER C) { return CallDriver<&P::GetVolumeCount>(C, UINT8{0xFF}); }
UINT8 GetPresentDiskCount(CONTROLLER C) { return CallDriver<&P::GetPresentDiskCount>(C, UINT8{0xFF}); }
UINT16 StripBitToSize(CONTROLLER C, UINT16 StripBit) {
  return CallDriver<&P::StripBitToSize>(C, UINT16{128}, StripBit);
}
UINT32 MarkSpare(CONTROLLER C, UINT8 DiskIndex) { return CallDriver<&P::MarkSpare>(C, NO_STATUS, DiskIndex); }
UINT8 IsFeatureSupported(CONTROLLER C, UINT32 Feature) {
  return CallDriver<&P::IsFeatureSupported>(C, UINT8{0}, Feature);
}
const RAID_VERSION_TABLE* GetVersionTable(CONTROLLER C) {
  return CallDriverWithThis<&P::GetVersionTable>(C, kNoTable);
}
UINT32 AccelerateVolume(CONTROLLER C, const CHAR8* VolumeName, const CHAR8* CacheVolumeName, UINT8 Mode) {
  return CallDriver<&P::AccelerateVolume>(C, NO_STATUS, VolumeName, CacheVolumeName, Mode);
}
UINT8 IsHiddenVolume(CONTROLLER C, const RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::IsHiddenVolume>(C, UINT8{0}, Info);
}
UINT8 IsCacheDisk(CONTROLLER C, const RAID_DISK_INFO* Info) { return CallDriver<&P::IsCacheDisk>(C, UINT8{0}, Info); }
UINT8 CommitChanges(CONTROLLER C) { return CallDriverWithThis<&P::CommitChanges>(C, UINT8{0}); }
UINT32 EnableRecoveryDisk(CONTROLLER C, UINT8 VolumeIndex, UINT8 Action) {
  return CallDriver<&P::EnableRecoveryDisk>(C, NO_STATUS, VolumeIndex, Action);
}
UINT8 IsRecoveryActionValid(CONTROLLER C, UINT8 VolumeIndex, UINT8 Action) {
  return CallDriver<&P::IsRecoveryActionValid>(C, UINT8{0}, VolumeIndex, Action);
}
UINT32 RemoveAcceleration(CONTROLLER C, UINT8* AccelRef, UINT8* MetadataRemoved) {
  return CallDriver<&P::RemoveAcceleration>(C, NO_STATUS, AccelRef, MetadataRemoved);
}
UINT8 IsHibernated(CONTROLLER C) { return CallDriverWithThis<&P::IsHibernated>(C, UINT8{0}); }
// Without a controller every volume reads as accelerated.
UINT8 IsVolumeAccelerated(CONTROLLER C, const RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::IsVolumeAccelerated>(C, UINT8{28}, Info);
}
UINT32 PrepareCacheSync(CONTROLLER C, UINT8 Flag) { return CallDriver<&P::PrepareCacheSync>(C, NO_STATUS, Flag); }
UINT16 SyncCacheBlocks(CONTROLLER C, UINT32 Offset) {
  return CallDriver<&P::SyncCacheBlocks>(C, UINT16{NO_STATUS}, Offset);
}
VOID FinishCacheSync(CONTROLLER C, UINT8* AccelRef) {
  auto Slot = RaidOperation<&P::FinishCacheSync>(C->Interface);
  if (Slot != nullptr) {
    Slot(AccelRef);
  }
}
UINT32 GetCacheSyncLength(CONTROLLER C) { return CallDriverWithThis<&P::GetCacheSyncLength>(C, NO_STATUS); }
UINT16 GetDefaultStripSize(CONTROLLER C, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd) {
  return CallDriver<&P::GetDefaultStripSize>(C, UINT16{128}, RaidLevel, DiskCount, AllSsd);
}
UINT8 GetMinDiskCount(CONTROLLER C, UINT32 RaidLevel) {
  return CallDriver<&P::GetMinDiskCount>(C, UINT8{2}, RaidLevel);
}
UINT32 CheckDiskCount(CONTROLLER C, UINT8 DiskCount, UINT32 RaidLevel) {
  return CallDriver<&P::CheckDiskCount>(C, UINT32{8}, DiskCount, RaidLevel);
}
UINT16 StripSizeToBit(CONTROLLER C, UINT16 StripSizeKB) {
  return CallDriver<&P::StripSizeToBit>(C, UINT16{128}, StripSizeKB);
}
UINT8 GetDeviceIdMajor(CONTROLLER C, UINT32 DeviceId) {
  return CallDriver<&P::GetDeviceIdMajor>(C, UINT8{0}, DeviceId);
}
UINT8 GetDeviceIdMinor(CONTROLLER C, UINT32 DeviceId) {
  return CallDriver<&P::GetDeviceIdMinor>(C, static_cast<UINT8>(DeviceId), DeviceId);
}
UINT32 MakeDeviceId(CONTROLLER C, UINT8 Major, UINT8 Minor) {
  return CallDriver<&P::MakeDeviceId>(C, static_cast<UINT32>(Minor), Major, Minor);
}
const CHAR8* GetDiskTypeText(CONTROLLER C, UINT32 DeviceId) {
  return CallDriver<&P::GetDiskTypeText>(C, kNoText, DeviceId);
}
const CHAR8* GetInterfaceText(CONTROLLER C, UINT8 Major) { return CallDriver<&P::GetInterfaceText>(C, kNoText, Major); }
INT16 Concatenate(CONTROLLER C, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart, UINT32 Reserved) {
  return CallDriver<&P::Concatenate>(C, INT16{0}, FastId, SlowId, MigrationStart, Reserved);
}
INT16 Deconcatenate(CONTROLLER C, UINT8 Safe, DECONCAT_PROGRESS* Progress) {
  return CallDriver<&P::Deconcatenate>(C, INT16{0}, Safe, Progress);
}
UINT32 GetQuentaVolumeInfo(CONTROLLER C, QUENTA_VOLUME_INFO* Info) {
  return CallDriver<&P::GetQuentaVolumeInfo>(C, NO_STATUS, Info);
}
