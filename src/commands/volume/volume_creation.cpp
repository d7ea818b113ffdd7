// The second half of /C: checks the selection against the driver's limits,
// tells the driver the member disks, settles strip size and size, shows the
// summary, asks, and creates the volume.
#include "cmdline/options.h"
#include "commands/driver_checks.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "disk_selection.h"
#include "volume_creation.h"

// Roles of a selected disk.
#define ROLE_MEMBER 0
#define ROLE_MASTER 1
#define ROLE_RECOVERY 2

#define SYNC_MODE_AUTO 0
#define SYNC_MODE_MANUAL 1

// The number that /L takes for a level, as the strip-size list names it. The
// recovery volume mirrors its master disk, and single-disk RAID 0 is RAID 0.
struct LEVEL_NUMBER {
  UINT32 Level;
  UINT8 Number;
};

constexpr LEVEL_NUMBER kLevelNumbers[] = {
    {RAID_LEVEL_0, 0}, {RAID_LEVEL_1, 1}, {RAID_LEVEL_5, 5}, {RAID_LEVEL_10, 10}, {RAID_LEVEL_QMV, 1}, {RAID_LEVEL_SDR0, 0},
};

static BOOLEAN IsKnownLevel(UINT32 Level) {
  for (const LEVEL_NUMBER& Entry : kLevelNumbers) {
    if (Entry.Level == Level) {
      return 1;
    }
  }
  return 0;
}

static UINT8 LevelNumber(UINT32 Level) {
  for (const LEVEL_NUMBER& Entry : kLevelNumbers) {
    if (Entry.Level == Level) {
      return Entry.Number;
    }
  }
  return 0;
}

static UINT8 CountSelectedDisks(const RUN_CONTEXT* Run) {
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  UINT8 Selected = 0;
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    Selected = static_cast<UINT8>(Selected + (Run->DiskSelection[Slot] != 0 ? 1 : 0));
  }
  return Selected;
}

// The sync type and the master disk of a recovery volume. Returns 1 after a
// refusal it has printed.
static UINT16 ReadRecoveryOptions(const RUN_CONTEXT* Run, UINT8* SyncMode, UINT32* Master) {
  *SyncMode = SYNC_MODE_AUTO;
  CHAR8* Text = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_SYNC, 1, &Text) != 0) {
    if (CompareTextNoCase(Text, "Manual", TEXT_COMPARE_ALL) == 0) {
      *SyncMode = SYNC_MODE_MANUAL;
    } else if (CompareTextNoCase(Text, "Auto", TEXT_COMPARE_ALL) != 0) {
      ConsolePrint("ERROR: Invalid parameter '%s' for /sync\n", Text);
      return 1;
    }
  }
  Text = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_M, 1, &Text) == 0) {
    ConsolePrint("ERROR: /QMV requires master disk to be specified with /M\n");
    return 1;
  }
  *Master = ParseDiskId(Run, Text);
  UINT8 Slot = FindDiskSlot(Run, *Master);
  if (Slot == NO_SLOT) {
    ConsolePrint("ERROR: trying to access DeviceId - device not found 0x%lX\n", *Master);
    return 1;
  }
  if (Run->DiskSelection[Slot] == 0) {
    ConsolePrint("ERROR: /M must specify a disk chosen for the creation of the Recovery Volume\n");
    return 1;
  }
  return 0;
}

// Clears every slot in the driver and marks the selected disks: disks of an
// existing array as plain members (the array's number goes to *Array), free
// disks with their role. Returns 1 after a refusal it has printed.
static UINT16 MarkMembers(const RUN_CONTEXT* Run, UINT32 Level, UINT32 Master, UINT8* Array, UINT8* SsdCount) {
  *Array = NO_ARRAY;
  *SsdCount = 0;
  UINT8 DiskCount = GetDiskCount(Run->Controller);
  for (UINT8 Slot = 0; Slot < DiskCount; Slot++) {
    (void)SetDiskSelection(Run->Controller, Slot, /*Selected*/ 0, /*Role*/ 0);
    RAID_DISK_INFO Disk;
    if (!ReadPresentDisk(Run, Slot, &Disk) || Run->DiskSelection[Slot] == 0) {
      continue;
    }
    if (Disk.Membership == DISK_MEMBERSHIP_MEMBER && Level != RAID_LEVEL_QMV) {
      *Array = Disk.Array;
      // The driver builds on the array given to CreateVolume; this mark only
      // names the disk.
      (void)SetDiskSelection(Run->Controller, Slot, /*Selected*/ 1, ROLE_MEMBER);
    } else if (Disk.Membership == DISK_MEMBERSHIP_FREE) {
      UINT8 Role = ROLE_MEMBER;
      if (Level == RAID_LEVEL_QMV) {
        Role = Disk.DeviceId == Master ? ROLE_MASTER : ROLE_RECOVERY;
      }
      if (SetDiskSelection(Run->Controller, Slot, /*Selected*/ 1, Role) != 0) {
        ConsolePrint("ERROR: Internal error\n");
        return 1;
      }
    } else {
      ConsolePrint("ERROR: Invalid disk selection\n");
      return 1;
    }
    if (Disk.IsSsd != 0) {
      *SsdCount = static_cast<UINT8>(*SsdCount + 1);
    }
  }
  return 0;
}

// Refuses a strip size the driver does not allow for the level and lists
// the allowed sizes, smallest first.
static UINT16 CheckStripSize(const RUN_CONTEXT* Run, UINT16 StripSize, UINT32 Level) {
  UINT16 Bit = StripSizeToBit(Run->Controller, StripSize);
  UINT16 Allowed = GetStripSizeMask(Run->Controller, Level);
  if (Bit != 0 && (Allowed & Bit) == Bit) {
    return 0;
  }
  ConsolePrint("ERROR: A strip size of %d is not supported.\n", StripSize);
  ConsolePrint("For RAID%d, strip size must be:  ", LevelNumber(Level));
  for (UINT16 Remaining = Allowed; Remaining != 0;) {
    UINT16 Lowest = static_cast<UINT16>(Remaining & (~Remaining + 1));
    Remaining = static_cast<UINT16>(Remaining & ~Lowest);
    UINT16 SizeKB = StripBitToSize(Run->Controller, Lowest);
    ConsolePrint(Remaining != 0 ? "%d, " : "or %d KB\n", SizeKB);
  }
  if (Allowed == 0) {
    ConsolePrint("\n");  // a driver that allows no size still ends the line
  }
  return 1;
}

static void PrintSummary(const RUN_CONTEXT* Run, const CHAR8* Name, UINT32 Level, UINT32 Size, UINT32 MaxSize,
                         UINT16 StripSize, UINT8 Array) {
  CHAR8 LevelName[20];
  FormatText(LevelName, sizeof(LevelName), "%R", Level);
  ConsolePrint("Volume Name: \"%s\"\n", Name);
  ConsolePrint("RAID Level:  %s\n", LevelName);
  // Unsigned: a size of 2^31 MB or more must not print as a negative number.
  if (Size == CREATE_SIZE_MAX) {
    ConsolePrint("Size:        MAX Size (%lu MB)\n", MaxSize);
  } else {
    ConsolePrint("Size:        %lu MB\n", Size);
  }
  ConsolePrint("Strip Size:  %dKB\n", StripSize);
  ConsolePrint("Ports Selected: ");
  if (Array == NO_ARRAY) {
    PrintSelectedDiskIds(Run);
  } else {
    ConsolePrint("Array(%d)", Array);
  }
  ConsolePrint("\n");
}

static BOOLEAN ConfirmCreation(const RUN_CONTEXT* Run, UINT8 Array) {
  if (IsOptionGiven(&Run->Options, OPTION_Y) != 0 || IsOptionGiven(&Run->Options, OPTION_Q) != 0) {
    return 1;
  }
  if (Array == NO_ARRAY && IsOptionGiven(&Run->Options, OPTION_U) == 0) {
    ConsolePrint("WARNING: All data on the selected disks will be lost.\n");
  }
  ConsolePrint("Are you sure you want to create this volume?(y/n)");
  return ConfirmYesNo();
}

UINT16 CreateVolumeFromSelection(RUN_CONTEXT* Run, CHAR8* Name, UINT16 StripSize, UINT32 Size, UINT32 RaidLevel,
                                 UINT8 DeletePartitionTable) {
  BOOLEAN Quiet = IsOptionGiven(&Run->Options, OPTION_Q);
  UINT8 SelectedCount = CountSelectedDisks(Run);
  if (Run->VersionTable == nullptr) {
    // Without the table the driver's limit on an array's disks is unknown.
    ConsolePrint("ERROR: EFI Driver gave no version table; cannot check the selected disks\n");
    return 1;
  }
  if (SelectedCount > Run->VersionTable->Entry[VERSION_ENTRY_MAX_ARRAY_DISKS]) {
    ConsolePrint("ERROR: Too many disks have been selected for the current array\n");
    return 1;
  }
  VOLUME_CREATE_PARAMS Params = {};
  UINT32 Master = DEVICE_ID_NONE;
  if (RaidLevel == RAID_LEVEL_QMV && ReadRecoveryOptions(Run, &Params.SyncMode, &Master) != 0) {
    return 1;
  }
  if (!Quiet) {
    ConsolePrint("Creating Volume...\n");
  }
  UINT8 Array = NO_ARRAY;
  UINT8 SsdCount = 0;
  if (MarkMembers(Run, RaidLevel, Master, &Array, &SsdCount) != 0) {
    return 1;
  }
  if (Run->UseDefaultStripSize == 1) {
    StripSize = GetDefaultStripSize(Run->Controller, RaidLevel, SelectedCount, SsdCount == SelectedCount ? 1 : 0);
  }
  TrimBlanks(Name);
  if (!IsKnownLevel(RaidLevel)) {
    ConsolePrint("ERROR: Invalid RAID level specified.\n");
    return 1;
  }
  if (CheckDiskCount(Run->Controller, SelectedCount, RaidLevel) != 0) {
    ConsolePrint("ERROR: Invalid RAID level for the selected disks.\n");
    return 1;
  }
  if (CheckStripSize(Run, StripSize, RaidLevel) != 0) {
    return 1;
  }
  Params.Name = Name;
  Params.StripSize = StripSize;
  Params.RaidLevel = RaidLevel;
  if (Array != NO_ARRAY && Size != CREATE_SIZE_MAX) {
    ConsolePrint(
        "ERROR: No size selection can be made when using disks with existing volumes.\nBy default the remaining "
        "capacity is used.\n");
    return 1;
  }
  Params.SizeMB = CREATE_SIZE_MAX;
  if (CheckDriverStatus(Run, CreateVolume(Run->Controller, &Params, Array, /*Commit*/ 0, DeletePartitionTable)) != 0) {
    return 1;
  }
  UINT32 MaxSize = Params.SizeMB;
  // In 64 bits: a percentage above 100 of a large maximum must not wrap
  // back below the maximum.
  UINT64 Requested = Run->SizeIsPercent == 1 ? static_cast<UINT64>(MaxSize) * Size / 100 : Size;
  if (Requested < MaxSize) {
    if (Requested < GetMinVolumeSize(Run->Controller)) {
      ConsolePrint("ERROR: Requested volume size too small\n");
      return 1;
    }
    Size = static_cast<UINT32>(Requested);
  } else {
    Size = CREATE_SIZE_MAX;
  }
  if (!Quiet) {
    PrintSummary(Run, Name, RaidLevel, Size, MaxSize, StripSize, Array);
  }
  Params.SizeMB = Size;
  if (!ConfirmCreation(Run, Array)) {
    return 1;
  }
  if (!Quiet) {
    ConsolePrint("Creating Volume....");
  }
  if (CheckDriverStatus(Run, CreateVolume(Run->Controller, &Params, Array, /*Commit*/ 1, DeletePartitionTable)) != 0) {
    return 1;
  }
  if (!Quiet) {
    ConsolePrint("Successfully created volume\n");
  }
  return 0;
}
