// /C: reads the volume's name, level, strip size and size, checks the level
// against the driver's features and the platform, selects the disks and
// hands everything to the volume creation.
#include "cmdline/options.h"
#include "commands/run_context.h"
#include "frame/console.h"
#include "frame/text.h"
#include "driver/raid_ops.h"
#include "disk_selection.h"
#include "volume_commands.h"
#include "volume_creation.h"

// A driver whose default level is the recovery level has no default.
#define NO_DEFAULT_LEVEL RAID_LEVEL_QMV

// The driver's feature numbers that admit each level. RAID 0 is also
// admitted by cache acceleration, which builds on single-disk RAID 0.
#define NO_FEATURE 0xFFFFFFFFu

struct LEVEL_GATE {
  UINT32 Feature;
  UINT32 Level;
  UINT32 AlternateFeature;  // asked only when Feature is missing and the level is Level
};

constexpr LEVEL_GATE kLevelGates[] = {
    {0, RAID_LEVEL_0, 7},
    {1, RAID_LEVEL_1, NO_FEATURE},
    {2, RAID_LEVEL_10, NO_FEATURE},
    {4, RAID_LEVEL_5, NO_FEATURE},
};
#define FEATURE_RECOVERY_VOLUME 5u

// Sizes are typed in GB: the product in MB must fit 32 bits.
#define MB_PER_GB 1024u
#define MB_PER_TENTH_GB 102u
#define SIZE_GB_MAX (0xFFFFFFFFull / MB_PER_GB)

UINT32 RaidLevelFromNumber(UINT8 Number) {
  switch (Number) {
    case 0: return RAID_LEVEL_0;
    case 1: return RAID_LEVEL_1;
    case 5: return RAID_LEVEL_5;
    case 10: return RAID_LEVEL_10;
    default: return 0;
  }
}

// A number (decimal, or hexadecimal after "0x") that takes the whole text.
// A text without any digit ("-", "0x") is no number, not 0.
static BOOLEAN ReadWholeNumber(const CHAR8* Text, UINT64* Value) {
  const CHAR8* End = Text;
  *Value = TextToNumber(Text, &End, 0);
  return *End == '\0' && NumberHasDigits(Text, End);
}

static UINT16 RefuseInvalidLevel(UINT16 PlatformId) {
  if (PlatformId == kNoRaidPlatformIds[0] || PlatformId == kNoRaidPlatformIds[1]) {
    ConsolePrint("ERROR: RAID Volumes are not supported on this platform.\n");
  } else {
    ConsolePrint("ERROR: Invalid RAID level specified\n");
  }
  return 1;
}

// The level from /L, /QMV or the driver's default; 0 when there is none.
// Returns 1 after a refusal it has printed.
static UINT16 SettleLevel(const RUN_CONTEXT* Run, UINT32* Level) {
  CHAR8* Text = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_L, 1, &Text) != 0) {
    UINT64 Number = 0;
    if (!ReadWholeNumber(Text, &Number)) {
      ConsolePrint("ERROR: Non-numeric RAID level specified\n");
      return 1;
    }
    *Level = RaidLevelFromNumber(static_cast<UINT8>(Number));
    if (IsOptionGiven(&Run->Options, OPTION_SS) != 0 && *Level == RAID_LEVEL_1) {
      ConsolePrint("ERROR: Strip size cannot be specified when creating a RAID1 (Mirrored) volume.\n");
      return 1;
    }
    return 0;
  }
  if (IsOptionGiven(&Run->Options, OPTION_QMV) != 0) {
    *Level = RAID_LEVEL_QMV;
    return 0;
  }
  *Level = GetDefaultRaidLevel(Run->Controller);
  if (*Level == NO_DEFAULT_LEVEL) {
    *Level = 0;
  }
  return 0;
}

// Every gate's feature is asked in order, whatever the level, and each gate
// is tested right after its answer.
static UINT16 CheckLevelFeatures(const RUN_CONTEXT* Run, UINT32 Level, UINT16 PlatformId) {
  for (const LEVEL_GATE& Gate : kLevelGates) {
    if (IsFeatureSupported(Run->Controller, Gate.Feature) != 0 || Level != Gate.Level) {
      continue;
    }
    if (Gate.AlternateFeature == NO_FEATURE || IsFeatureSupported(Run->Controller, Gate.AlternateFeature) == 0) {
      return RefuseInvalidLevel(PlatformId);
    }
  }
  if (IsFeatureSupported(Run->Controller, FEATURE_RECOVERY_VOLUME) == 0 && Level == RAID_LEVEL_QMV) {
    ConsolePrint("ERROR: QMV is an invalid RAID level selection\n");
    return 1;
  }
  return 0;
}

// /S in GB with at most one decimal ("1.5"), or a percentage ("50%"); any
// text after that is ignored. A number whose size in MB does not fit 32 bits
// is refused: cut to 32 bits it would become some small, wrong size.
static UINT16 ReadSize(RUN_CONTEXT* Run, const CHAR8* Text, UINT32* Size) {
  const CHAR8* End = Text;
  UINT64 Number = TextToNumber(Text, &End, 10);
  Run->SizeIsPercent = (*End == '%') ? 1 : 0;
  if (Number > SIZE_GB_MAX) {
    ConsolePrint("ERROR: Requested volume size out of range\n");
    return 1;
  }
  UINT64 SizeMB = Number * MB_PER_GB;
  // Only a digit after the point adds tenths: "1." is 1 GB, not a wrapped sum.
  if (End[0] == '.' && End[1] >= '0' && End[1] <= '9') {
    SizeMB += static_cast<UINT64>(End[1] - '0') * MB_PER_TENTH_GB;
  }
  *Size = static_cast<UINT32>(Run->SizeIsPercent != 0 ? SizeMB / MB_PER_GB : SizeMB);
  return 0;
}

UINT16 CreateCommand(RUN_CONTEXT* Run) {
  UINT16 PlatformId = GetPlatformId();
  CHAR8* Name = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_C, 1, &Name) == 0) {
    return 1;
  }
  UINT32 Level = 0;
  if (SettleLevel(Run, &Level) != 0) {
    return 1;
  }
  if (Level == 0) {
    return RefuseInvalidLevel(PlatformId);
  }
  if (CheckLevelFeatures(Run, Level, PlatformId) != 0) {
    return 1;
  }
  BOOLEAN KeepPartitionTable = IsOptionGiven(&Run->Options, OPTION_U);
  if (KeepPartitionTable && Level != RAID_LEVEL_1 && Level != RAID_LEVEL_QMV) {
    ConsolePrint("ERROR: Cannot specify /U with RAID level other than 1\n");
    return 1;
  }
  UINT16 StripSize = 0;
  CHAR8* Text = nullptr;
  if (GetOptionParams(&Run->Options, OPTION_SS, 1, &Text) != 0) {
    UINT64 Number = 0;
    if (!ReadWholeNumber(Text, &Number)) {
      ConsolePrint("ERROR: Non-numeric strip size specified\n");
      return 1;
    }
    StripSize = static_cast<UINT16>(Number);
  } else {
    Run->UseDefaultStripSize = 1;
  }
  UINT32 Size = CREATE_SIZE_MAX;
  if (GetOptionParams(&Run->Options, OPTION_S, 1, &Text) != 0 && ReadSize(Run, Text, &Size) != 0) {
    return 1;
  }
  UINT8 DeletePartitionTable = KeepPartitionTable ? 0 : 1;
  UINT8 AutoSelect = IsOptionGiven(&Run->Options, OPTION_DS) ? 0 : 1;
  UINT16 Selection = SelectDisks(Run, &Level, /*ForCreate*/ 1, AutoSelect);
  if (Selection != SELECT_SUCCESS) {
    ConsolePrint("ERROR: %s\n", gSelectionMessages[Selection < SELECTION_MESSAGE_COUNT ? Selection : 1]);
    return 1;
  }
  return CreateVolumeFromSelection(Run, Name, StripSize, Size, Level, DeletePartitionTable);
}
