// The driver operations reached by controller name: the lookup and one
// wrapper per slot of RAID_CONFIG_PROTOCOL.
#include "raid_ops.h"

#include "frame/text.h"
#include "raid_interfaces.h"

constinit RAID_CONFIG_PROTOCOL** gRaidConfigInterfaces = nullptr;
constinit UINT8 gRaidConfigInterfaceCount = 0;

void ResetRaidInterfaces() {
  gRaidConfigInterfaces = nullptr;
  gRaidConfigInterfaceCount = 0;
}

const CHAR8* InstanceName(const RAID_CONFIG_PROTOCOL* Interface) {
  // A driver that publishes no name is treated as one with an empty name.
  if (Interface == nullptr || Interface->Name == nullptr) {
    return "";
  }
  return Interface->Name;
}

// The asked name is a prefix, in any letter case, of the instance's name, or
// both names end together; an empty name therefore matches interface 0.
UINT8 FindController(const CHAR8* Controller) {
  UINT16 Length = TextLength(Controller);
  for (UINT8 Index = 0; Index < gRaidConfigInterfaceCount; Index++) {
    if (CompareTextNoCase(InstanceName(gRaidConfigInterfaces[Index]), Controller, Length) == 0) {
      return Index;
    }
  }
  return NO_CONTROLLER;
}

// The interface that Controller names when it offers the slot at byte Offset,
// else null. A slot counts only when it lies within the size the instance
// declares: the lookup may pick an instance whose version was never tested,
// and a shorter interface has no such member to read. One lookup for every
// operation keeps each wrapper below to a call and a jump.
static RAID_CONFIG_PROTOCOL* InterfaceOffering(const CHAR8* Controller, UINTN Offset) {
  UINT8 Index = FindController(Controller);
  if (Index == NO_CONTROLLER) {
    return nullptr;
  }
  RAID_CONFIG_PROTOCOL* Interface = gRaidConfigInterfaces[Index];
  if (Interface == nullptr || Offset + sizeof(VOID*) > Interface->InterfaceSize) {
    return nullptr;
  }
  return Interface;
}

// Where slot Member lies in the interface, read off a laid-out interface: the
// compiler folds it to a constant and never builds the object.
template <auto Member>
static UINTN SlotOffset() {
  constexpr RAID_CONFIG_PROTOCOL Layout{};
  return static_cast<UINTN>(reinterpret_cast<const UINT8*>(&(Layout.*Member)) -
                            reinterpret_cast<const UINT8*>(&Layout));
}

// The function in slot Member of the interface that Controller names, or null
// when no interface matches or it does not offer the slot; Found receives the
// interface that offers it.
template <auto Member>
static auto DriverSlot(const CHAR8* Controller, RAID_CONFIG_PROTOCOL** Found) {
  RAID_CONFIG_PROTOCOL* Interface = InterfaceOffering(Controller, SlotOffset<Member>());
  *Found = Interface;
  return Interface != nullptr ? Interface->*Member : nullptr;
}

template <auto Member, typename R, typename... A>
static R CallDriver(const CHAR8* Controller, R NoController, A... Args) {
  RAID_CONFIG_PROTOCOL* Interface;
  auto Slot = DriverSlot<Member>(Controller, &Interface);
  return Slot != nullptr ? Slot(Args...) : NoController;
}

// The operations that take the interface itself as their only argument.
template <auto Member, typename R>
static R CallDriverWithThis(const CHAR8* Controller, R NoController) {
  RAID_CONFIG_PROTOCOL* Interface;
  auto Slot = DriverSlot<Member>(Controller, &Interface);
  return Slot != nullptr ? Slot(Interface) : NoController;
}

#define NO_STATUS 28u
static constexpr const CHAR8* kNoText = nullptr;
static constexpr const RAID_VERSION_TABLE* kNoTable = nullptr;
using P = RAID_CONFIG_PROTOCOL;

BOOLEAN OffersOperation(const CHAR8* Controller, UINTN Slot) {
  if (Slot < 2 || Slot >= RAID_PROTOCOL_SLOTS) {
    return 0;
  }
  RAID_CONFIG_PROTOCOL* Interface = InterfaceOffering(Controller, Slot * sizeof(VOID*));
  return Interface != nullptr && reinterpret_cast<VOID* const*>(Interface)[Slot] != nullptr;
}

UINT8 GetArrayCount(const CHAR8* C) { return CallDriver<&P::GetArrayCount>(C, UINT8{0xFF}); }
UINT32 GetArrayInfo(const CHAR8* C, UINT8 ArrayIndex, RAID_ARRAY_INFO* Info) {
  return CallDriver<&P::GetArrayInfo>(C, NO_STATUS, ArrayIndex, Info);
}
UINT32 GetDiskInfo(const CHAR8* C, UINT8 DiskIndex, RAID_DISK_INFO* Info) {
  return CallDriver<&P::GetDiskInfo>(C, NO_STATUS, DiskIndex, Info);
}
UINT32 CreateVolume(const CHAR8* C, VOLUME_CREATE_PARAMS* Params, UINT8 ArrayIndex, UINT8 Commit,
                    UINT8 DeletePartitionTable) {
  return CallDriver<&P::CreateVolume>(C, NO_STATUS, Params, ArrayIndex, Commit, DeletePartitionTable);
}
UINT32 GetVolumeInfo(const CHAR8* C, UINT8 VolumeIndex, RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::GetVolumeInfo>(C, NO_STATUS, VolumeIndex, Info);
}
UINT32 SetDiskSelection(const CHAR8* C, UINT8 DiskIndex, UINT8 Selected, UINT8 Role) {
  return CallDriver<&P::SetDiskSelection>(C, NO_STATUS, DiskIndex, Selected, Role);
}
UINT32 DeleteVolume(const CHAR8* C, UINT8 VolumeIndex) {
  return CallDriver<&P::DeleteVolume>(C, NO_STATUS, VolumeIndex);
}
UINT16 GetMinVolumeSize(const CHAR8* C) { return CallDriverWithThis<&P::GetMinVolumeSize>(C, UINT16{0}); }
UINT8 IsArrayUsable(const CHAR8* C, UINT8 ArrayIndex, UINT32 RaidLevel) {
  return CallDriver<&P::IsArrayUsable>(C, UINT8{0}, ArrayIndex, RaidLevel);
}
UINT32 GetDiskMask(const CHAR8* C, UINT32 RaidLevel, UINT8 SetSelector) {
  return CallDriver<&P::GetDiskMask>(C, UINT32{0}, RaidLevel, SetSelector);
}
UINT32 GetDefaultRaidLevel(const CHAR8* C) { return CallDriverWithThis<&P::GetDefaultRaidLevel>(C, UINT32{0}); }
UINT32 ResetDisk(const CHAR8* C, UINT8 DiskIndex) { return CallDriver<&P::ResetDisk>(C, NO_STATUS, DiskIndex); }
UINT16 GetStripSizeMask(const CHAR8* C, UINT32 RaidLevel) {
  return CallDriver<&P::GetStripSizeMask>(C, UINT16{0}, RaidLevel);
}
const CHAR8* GetStatusText(const CHAR8* C, UINT32 Status) { return CallDriver<&P::GetStatusText>(C, kNoText, Status); }
const CHAR8* GetCodeText(const CHAR8* C, UINT32 Code) { return CallDriver<&P::GetCodeText>(C, kNoText, Code); }
UINT8 GetDiskCount(const CHAR8* C) { return CallDriver<&P::GetDiskCount>(C, UINT8{0xFF}); }
UINT8 GetVolumeCount(const CHAR8* C) { return CallDriver<&P::GetVolumeCount>(C, UINT8{0xFF}); }
UINT8 GetPresentDiskCount(const CHAR8* C) { return CallDriver<&P::GetPresentDiskCount>(C, UINT8{0xFF}); }
UINT16 StripBitToSize(const CHAR8* C, UINT16 StripBit) {
  return CallDriver<&P::StripBitToSize>(C, UINT16{128}, StripBit);
}
UINT32 MarkSpare(const CHAR8* C, UINT8 DiskIndex) { return CallDriver<&P::MarkSpare>(C, NO_STATUS, DiskIndex); }
UINT8 IsFeatureSupported(const CHAR8* C, UINT32 Feature) {
  return CallDriver<&P::IsFeatureSupported>(C, UINT8{0}, Feature);
}
const RAID_VERSION_TABLE* GetVersionTable(const CHAR8* C) {
  return CallDriverWithThis<&P::GetVersionTable>(C, kNoTable);
}
UINT32 AccelerateVolume(const CHAR8* C, const CHAR8* VolumeName, const CHAR8* CacheVolumeName, UINT8 Mode) {
  return CallDriver<&P::AccelerateVolume>(C, NO_STATUS, VolumeName, CacheVolumeName, Mode);
}
UINT8 IsHiddenVolume(const CHAR8* C, const RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::IsHiddenVolume>(C, UINT8{0}, Info);
}
UINT8 IsCacheDisk(const CHAR8* C, const RAID_DISK_INFO* Info) { return CallDriver<&P::IsCacheDisk>(C, UINT8{0}, Info); }
UINT8 CommitChanges(const CHAR8* C) { return CallDriverWithThis<&P::CommitChanges>(C, UINT8{0}); }
UINT32 EnableRecoveryDisk(const CHAR8* C, UINT8 VolumeIndex, UINT8 Action) {
  return CallDriver<&P::EnableRecoveryDisk>(C, NO_STATUS, VolumeIndex, Action);
}
UINT8 IsRecoveryActionValid(const CHAR8* C, UINT8 VolumeIndex, UINT8 Action) {
  return CallDriver<&P::IsRecoveryActionValid>(C, UINT8{0}, VolumeIndex, Action);
}
UINT32 RemoveAcceleration(const CHAR8* C, UINT8* AccelRef, UINT8* MetadataRemoved) {
  return CallDriver<&P::RemoveAcceleration>(C, NO_STATUS, AccelRef, MetadataRemoved);
}
UINT8 IsHibernated(const CHAR8* C) { return CallDriverWithThis<&P::IsHibernated>(C, UINT8{0}); }
// Without a controller every volume reads as accelerated.
UINT8 IsVolumeAccelerated(const CHAR8* C, const RAID_VOLUME_INFO* Info) {
  return CallDriver<&P::IsVolumeAccelerated>(C, UINT8{28}, Info);
}
UINT32 PrepareCacheSync(const CHAR8* C, UINT8 Flag) { return CallDriver<&P::PrepareCacheSync>(C, NO_STATUS, Flag); }
UINT16 SyncCacheBlocks(const CHAR8* C, UINT32 Offset) {
  return CallDriver<&P::SyncCacheBlocks>(C, UINT16{NO_STATUS}, Offset);
}
VOID FinishCacheSync(const CHAR8* C, UINT8* AccelRef) {
  RAID_CONFIG_PROTOCOL* Interface;
  auto Slot = DriverSlot<&P::FinishCacheSync>(C, &Interface);
  if (Slot != nullptr) {
    Slot(AccelRef);
  }
}
UINT32 GetCacheSyncLength(const CHAR8* C) { return CallDriverWithThis<&P::GetCacheSyncLength>(C, NO_STATUS); }
UINT16 GetDefaultStripSize(const CHAR8* C, UINT32 RaidLevel, UINT8 DiskCount, UINT8 AllSsd) {
  return CallDriver<&P::GetDefaultStripSize>(C, UINT16{128}, RaidLevel, DiskCount, AllSsd);
}
UINT8 GetMinDiskCount(const CHAR8* C, UINT32 RaidLevel) {
  return CallDriver<&P::GetMinDiskCount>(C, UINT8{2}, RaidLevel);
}
UINT32 CheckDiskCount(const CHAR8* C, UINT8 DiskCount, UINT32 RaidLevel) {
  return CallDriver<&P::CheckDiskCount>(C, UINT32{8}, DiskCount, RaidLevel);
}
UINT16 StripSizeToBit(const CHAR8* C, UINT16 StripSizeKB) {
  return CallDriver<&P::StripSizeToBit>(C, UINT16{128}, StripSizeKB);
}
UINT8 GetDeviceIdMajor(const CHAR8* C, UINT32 DeviceId) {
  return CallDriver<&P::GetDeviceIdMajor>(C, UINT8{0}, DeviceId);
}
UINT8 GetDeviceIdMinor(const CHAR8* C, UINT32 DeviceId) {
  return CallDriver<&P::GetDeviceIdMinor>(C, static_cast<UINT8>(DeviceId), DeviceId);
}
UINT32 MakeDeviceId(const CHAR8* C, UINT8 Major, UINT8 Minor) {
  return CallDriver<&P::MakeDeviceId>(C, static_cast<UINT32>(Minor), Major, Minor);
}
const CHAR8* GetDiskTypeText(const CHAR8* C, UINT32 DeviceId) {
  return CallDriver<&P::GetDiskTypeText>(C, kNoText, DeviceId);
}
const CHAR8* GetInterfaceText(const CHAR8* C, UINT8 Major) { return CallDriver<&P::GetInterfaceText>(C, kNoText, Major); }
INT16 Concatenate(const CHAR8* C, const CHAR8* FastId, const CHAR8* SlowId, UINT32 MigrationStart, UINT32 Reserved) {
  return CallDriver<&P::Concatenate>(C, INT16{0}, FastId, SlowId, MigrationStart, Reserved);
}
INT16 Deconcatenate(const CHAR8* C, UINT8 Safe, DECONCAT_PROGRESS* Progress) {
  return CallDriver<&P::Deconcatenate>(C, INT16{0}, Safe, Progress);
}
UINT32 GetQuentaVolumeInfo(const CHAR8* C, QUENTA_VOLUME_INFO* Info) {
  return CallDriver<&P::GetQuentaVolumeInfo>(C, NO_STATUS, Info);
}
