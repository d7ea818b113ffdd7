// The names a scenario gives the protocol's operation slots.
#include "scenario_operations.h"

#include "protocol/raid_protocol.h"

// Turns a slot number into its operation name by plain indexing, so an entry's position is its
// meaning and a name must never be inserted or removed without keeping the others in place. The
// ReservedNN entries carry their own index, which helps when checking the order. Too many names
// fail to compile, but too few would leave null pointers at the end.
static constexpr const CHAR8* kSimSlotNames[RAID_PROTOCOL_SLOTS] = {
    "ProtocolVersion",   "Name",
    "GetArrayCount",     "GetArrayInfo",
    "GetDiskInfo",       "CreateVolume",
    "GetVolumeInfo",     "SetDiskSelection",
    "DeleteVolume",      "GetMinVolumeSize",
    "IsArrayUsable",     "GetDiskMask",
    "GetDefaultRaidLevel", "ResetDisk",
    "GetStripSizeMask",  "GetStatusText",
    "GetCodeText",       "GetDiskCount",
    "GetVolumeCount",    "GetPresentDiskCount",
    "StripBitToSize",    "MarkSpare",
    "IsFeatureSupported", "GetVersionTable",
    "AccelerateVolume",  "Reserved25",
    "Reserved26",        "Reserved27",
    "IsHiddenVolume",    "IsCacheDisk",
    "Reserved30",        "Reserved31",
    "CommitChanges",     "EnableRecoveryDisk",
    "IsRecoveryActionValid", "RemoveAcceleration",
    "IsHibernated",      "IsVolumeAccelerated",
    "PrepareCacheSync",  "SyncCacheBlocks",
    "FinishCacheSync",   "GetCacheSyncLength",
    "GetDefaultStripSize", "GetMinDiskCount",
    "CheckDiskCount",    "StripSizeToBit",
    "GetDeviceIdMajor",  "GetDeviceIdMinor",
    "MakeDeviceId",      "GetDiskTypeText",
    "GetInterfaceText",  "Concatenate",
    "Deconcatenate",     "GetQuentaVolumeInfo",
};

// The result points to constant text that the caller must not free; slot 25 gives "Reserved25".
const CHAR8* SimSlotName(UINT8 Slot) { return Slot < RAID_PROTOCOL_SLOTS ? kSimSlotNames[Slot] : "Unknown"; }
