// The texts the simulated driver answers with: status texts, the words of
// record codes, disk types and interfaces, and the operation names.
#include "sim_model.h"

// Driver statuses, by value. 9, 10 and 32 to 37 are also CheckDiskCount's
// answers; 14 and 23 to 27 are AccelerateVolume's statuses the tool knows.
static constexpr const CHAR8* kSimStatusTexts[] = {
    "Success",                                            // 0
    "Invalid parameter",                                  // 1
    "Invalid disk",                                       // 2
    "Invalid volume",                                     // 3
    "Invalid array",                                      // 4
    "The disk is not available for this operation",       // 5
    "A volume with this name already exists",             // 6
    "Invalid volume name",                                // 7
    "Operation not supported",                            // 8
    "Too few disks for the RAID level",                   // 9
    "Too many disks for the RAID level",                  // 10
    "Invalid strip size",                                 // 11
    "Volume size too small",                              // 12
    "Not enough free space",                              // 13
    "Volume not found",                                   // 14
    "The disk has no metadata",                           // 15
    "The array cannot take a volume of this RAID level",  // 16
    "No room for another volume or array",                // 17
    "The disk has a SMART event",                         // 18
    "The disk has failed",                                // 19
    "Invalid recovery volume request",                    // 20
    "The disk is already a spare",                        // 21
    "The disk is in use",                                 // 22
    "A volume is already accelerated",                    // 23
    "The cache volume is already in use",                 // 24
    "The cache volume does not meet the criteria",        // 25
    "The volume does not meet the criteria",              // 26
    "Invalid cache volume size",                          // 27
    "Controller not available",                           // 28
    "The volume is locked",                               // 29
    "The volume is part of an acceleration",              // 30
    "No accelerated volume",                              // 31
    "Select at least one disk",                           // 32
    "Select at least two disks",                          // 33
    "Select at least three disks",                        // 34
    "Select at most four disks",                          // 35
    "Select two disks",                                   // 36
    "Select four disks",                                  // 37
};

// The status is used directly as the position in the table, so 13 gives "Not enough free space".
// Inserting a text in the middle would shift every status after it; new ones belong at the end.
// The returned text is static and must not be freed.
const CHAR8* SimStatusText(UINT32 Status) {
  // The limit comes from the table itself and follows when a text is added. With 38 entries, 37 is
  // the last known status; a negative value cast to UINT32 becomes large and is refused as well.
  if (Status < sizeof(kSimStatusTexts) / sizeof(kSimStatusTexts[0])) {
    return kSimStatusTexts[Status];
  }
  return "Unknown status";
}

// Pairs a record code with its text. The table is searched by Code, so codes need not be
// consecutive or start at 0.
struct SIM_CODE_TEXT {
  UINT32 Code;
  const CHAR8* Text;
};

// The order does not matter to SimCodeText as long as each code appears once, but it fixes what
// SimCodeAt returns for an index. Texts may repeat: "Failed" stands for both a disk and a volume
// code, so a text cannot be turned back into its code.
static constexpr SIM_CODE_TEXT kSimCodeTexts[] = {
    {SIM_CODE_DISK_EMPTY, "Empty"},
    {SIM_CODE_DISK_FREE, "Non-RAID Disk"},
    {SIM_CODE_DISK_MEMBER, "Member Disk"},
    {SIM_CODE_DISK_SPARE, "Spare Disk"},
    {SIM_CODE_DISK_FAILED, "Failed"},
    {SIM_CODE_DISK_SMART, "SMART Event"},
    {SIM_CODE_DISK_FOREIGN, "Incompatible"},
    {SIM_CODE_DISK_CONCATENATED, "Quenta Member"},
    {SIM_CODE_VOLUME_NORMAL, "Normal"},
    {SIM_CODE_VOLUME_DEGRADED, "Degraded"},
    {SIM_CODE_VOLUME_FAILED, "Failed"},
    {SIM_CODE_VOLUME_LOCKED, "Locked"},
    {SIM_CODE_VOLUME_MASTER_ONLY, "Master Disk Only"},
    {SIM_CODE_VOLUME_RECOVERY_ONLY, "Recovery Disk Only"},
    {SIM_CODE_LEVEL_RAID0, "RAID0(Stripe)"},
    {SIM_CODE_LEVEL_RAID1, "RAID1(Mirror)"},
    {SIM_CODE_LEVEL_RAID5, "RAID5(Parity)"},
    {SIM_CODE_LEVEL_RAID10, "RAID10(Stripe Mirror)"},
    {SIM_CODE_LEVEL_QMV, "Recovery"},
    {SIM_CODE_LEVEL_SDR0, "RAID0(Single Disk)"},
    {SIM_CODE_LEVEL_UNKNOWN, "Unknown Level"},
    {SIM_CODE_CACHE_OFF, "Off"},
    {SIM_CODE_CACHE_ENHANCED, "Enhanced"},
    {SIM_CODE_CACHE_MAXIMIZED, "Maximized"},
    {SIM_CODE_DETAIL_NONE, "None"},
    {SIM_CODE_DETAIL_CLEAN, "Clean"},
    {SIM_CODE_DETAIL_DIRTY, "Dirty"},
};

// Walks the table and returns the first match, so a second entry for the same code would never be
// reached.
const CHAR8* SimCodeText(UINT32 Code) {
  for (const SIM_CODE_TEXT& Each : kSimCodeTexts) {
    if (Each.Code == Code) {
      return Each.Text;
    }
  }
  // This differs from "Unknown Level", which is the text of a listed code.
  return "Unknown";
}

// Together with SimCodeAt this lets a caller visit every listed code: take indexes from 0 up to
// this count, and pass each code to SimCodeText for its words.
UINTN SimCodeCount() { return sizeof(kSimCodeTexts) / sizeof(kSimCodeTexts[0]); }

// An index at or past the count gives 0 rather than reading beyond the table. The end of a walk
// should come from SimCodeCount, not from the 0.
UINT32 SimCodeAt(UINTN Index) { return Index < SimCodeCount() ? kSimCodeTexts[Index].Code : 0; }

// Interfaces by the major number of a disk id.
const CHAR8* SimInterfaceText(UINT8 Major) {
  // SimMakeDeviceId puts the major number in bits 16 to 23, so disk 1.7 is shown as eSATA. Disks
  // that SimStartDisk sets up have major 0 and therefore show SATA.
  static constexpr const CHAR8* kInterfaces[] = {"SATA", "eSATA", "PCIe"};
  // The 3 is the number of names above and has to change with them.
  return Major < 3 ? kInterfaces[Major] : "Unknown";
}

// The position is the slot number, so the names must stay in slot order. The reserved names carry
// their own number, which helps when checking: "Reserved25" is entry 25. The array size is fixed
// by RAID_PROTOCOL_SLOTS: a surplus name does not compile, but a missing one would leave a null
// pointer at the end.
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

// A slot outside the table gets a printable text instead of a null pointer, so the result can go
// straight to SimPut.
const CHAR8* SimSlotName(UINT8 Slot) { return Slot < RAID_PROTOCOL_SLOTS ? kSimSlotNames[Slot] : "Unknown"; }
