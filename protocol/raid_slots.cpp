// The slot table of RAID_CONFIG_PROTOCOL, in slot order.
#include "raid_slots.h"

// One slot. The names are held in the record rather than pointed to: the
// table needs no relocations and no separate strings.
struct RAID_SLOT {
  // IsRecoveryActionValid has 21 characters and fills this exactly. A longer name does not compile
  // until the array grows. With the two bytes below, a record takes 24 bytes.
  CHAR8 Name[22];  // the longest name and its NUL
  UINT8 Reserved;
  // The largest count in the table is 4, which is also how many arguments a SIM_CALL can hold.
  UINT8 Arguments;  // the operation's arguments, This included
};

// The position of a row is its slot number, so rows must follow the member order of
// RAID_CONFIG_PROTOCOL; the numbers at the right are only comments.
static constexpr RAID_SLOT kRaidSlots[RAID_PROTOCOL_SLOTS] = {
    {"ProtocolVersion", 0, 0},        // 0
    {"Name", 0, 0},                   // 1
    {"GetArrayCount", 0, 0},          // 2
    {"GetArrayInfo", 0, 2},           // 3
    {"GetDiskInfo", 0, 2},            // 4
    {"CreateVolume", 0, 4},           // 5
    {"GetVolumeInfo", 0, 2},          // 6
    {"SetDiskSelection", 0, 3},       // 7
    {"DeleteVolume", 0, 1},           // 8
    {"GetMinVolumeSize", 0, 1},       // 9
    {"IsArrayUsable", 0, 2},          // 10
    {"GetDiskMask", 0, 2},            // 11
    {"GetDefaultRaidLevel", 0, 1},    // 12
    {"ResetDisk", 0, 1},              // 13
    {"GetStripSizeMask", 0, 1},       // 14
    {"GetStatusText", 0, 1},          // 15
    {"GetCodeText", 0, 1},            // 16
    {"GetDiskCount", 0, 0},           // 17
    {"GetVolumeCount", 0, 0},         // 18
    {"GetPresentDiskCount", 0, 0},    // 19
    {"StripBitToSize", 0, 1},         // 20
    {"MarkSpare", 0, 1},              // 21
    {"IsFeatureSupported", 0, 1},     // 22
    {"GetVersionTable", 0, 1},        // 23
    {"AccelerateVolume", 0, 3},       // 24
    {"Reserved25", 1, 0},             // 25
    {"Reserved26", 1, 0},             // 26
    {"Reserved27", 1, 0},             // 27
    {"IsHiddenVolume", 0, 1},         // 28
    {"IsCacheDisk", 0, 1},            // 29
    {"Reserved30", 1, 0},             // 30
    {"Reserved31", 1, 0},             // 31
    {"CommitChanges", 0, 1},          // 32
    {"EnableRecoveryDisk", 0, 2},     // 33
    {"IsRecoveryActionValid", 0, 2},  // 34
    {"RemoveAcceleration", 0, 2},     // 35
    {"IsHibernated", 0, 1},           // 36
    {"IsVolumeAccelerated", 0, 1},    // 37
    {"PrepareCacheSync", 0, 1},       // 38
    {"SyncCacheBlocks", 0, 1},        // 39
    {"FinishCacheSync", 0, 1},        // 40
    {"GetCacheSyncLength", 0, 1},     // 41
    {"GetDefaultStripSize", 0, 3},    // 42
    {"GetMinDiskCount", 0, 1},        // 43
    {"CheckDiskCount", 0, 2},         // 44
    {"StripSizeToBit", 0, 1},         // 45
    {"GetDeviceIdMajor", 0, 1},       // 46
    {"GetDeviceIdMinor", 0, 1},       // 47
    {"MakeDeviceId", 0, 2},           // 48
    {"GetDiskTypeText", 0, 1},        // 49
    {"GetInterfaceText", 0, 1},       // 50
    {"Concatenate", 0, 4},            // 51
    {"Deconcatenate", 0, 2},          // 52
    {"GetQuentaVolumeInfo", 0, 1},    // 53
};
// A missing line would leave the last slots without a name.
static_assert(kRaidSlots[RAID_PROTOCOL_SLOTS - 1].Name[0] != '\0');

const CHAR8* RaidSlotName(UINTN Slot) { return Slot < RAID_PROTOCOL_SLOTS ? kRaidSlots[Slot].Name : "Unknown"; }

// False past the last slot too, so false does not prove that the slot exists.
BOOLEAN RaidSlotIsReserved(UINTN Slot) { return Slot < RAID_PROTOCOL_SLOTS && kRaidSlots[Slot].Reserved != 0; }

// 0 has three causes: an operation without arguments such as GetArrayCount, a slot that is no
// usable operation, or a number past the table.
UINT8 RaidSlotArguments(UINTN Slot) { return Slot < RAID_PROTOCOL_SLOTS ? kRaidSlots[Slot].Arguments : 0; }

// The whole slot must fit, hence Slot + 1: with a size of 432, slot 53 needs 54 * 8 = 432 and
// passes, slot 54 needs 440 and fails. A null interface holds no slot.
BOOLEAN RaidSlotWithin(const RAID_CONFIG_PROTOCOL* Interface, UINTN Slot) {
  return Interface != nullptr && (Slot + 1) * sizeof(VOID*) <= Interface->InterfaceSize;
}

// The tests run left to right, so the pointer is read only after both bounds hold. Slots 0 and 1
// are refused because their contents are no operations, yet would look like non-null pointers.
// Reserved slots are not filtered out here.
BOOLEAN RaidSlotOffered(const RAID_CONFIG_PROTOCOL* Interface, UINTN Slot) {
  return Slot >= RAID_FIRST_OPERATION_SLOT && Slot < RAID_PROTOCOL_SLOTS && RaidSlotWithin(Interface, Slot) &&
         reinterpret_cast<VOID* const*>(Interface)[Slot] != nullptr;
}
