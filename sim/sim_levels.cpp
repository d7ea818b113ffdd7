// The RAID rules of the simulated controller: which disk counts suit a level,
// how much of its disks a level can use, and the strip sizes it takes.
#include "sim_model.h"

// One row per level. Strip-size bits: 1 = 4 KB, 2 = 8 KB, 4 = 16 KB, 8 = 32 KB,
// 16 = 64 KB, 32 = 128 KB.
struct SIM_LEVEL_RULE {
  UINT32 Level;
  UINT8 Feature;   // IsFeatureSupported number that admits the level
  UINT8 MinDisks;
  UINT8 ExactDisks;  // 0: any count from MinDisks up to the array limit
  UINT32 TooFewCode;  // CheckDiskCount answers
  UINT32 TooManyCode;
  UINT16 StripMask;
};

static constexpr SIM_LEVEL_RULE kSimLevelRules[] = {
    {RAID_LEVEL_0, 0, 2, 0, 33, 10, 0x3F},
    {RAID_LEVEL_1, 1, 2, 2, 36, 36, 0x10},
    {RAID_LEVEL_5, 4, 3, 0, 34, 10, 0x3C},
    {RAID_LEVEL_10, 2, 4, 4, 37, 37, 0x1F},
    {RAID_LEVEL_QMV, 5, 2, 2, 36, 36, 0x10},
    {RAID_LEVEL_SDR0, 7, 1, 1, 32, 10, 0x3F},
};

static const SIM_LEVEL_RULE* SimRuleOf(UINT32 Level) {
  for (const SIM_LEVEL_RULE& Rule : kSimLevelRules) {
    if (Rule.Level == Level) {
      return &Rule;
    }
  }
  return nullptr;
}

UINT8 SimCountBits(UINT32 Mask) {
  UINT8 Count = 0;
  for (; Mask != 0; Mask &= Mask - 1) {
    Count++;
  }
  return Count;
}

// RAID 0 is also admitted by the acceleration feature, as single disks made
// into RAID 0 volumes are what acceleration works on.
BOOLEAN SimLevelSupported(UINT8 Instance, UINT32 Level) {
  const SIM_LEVEL_RULE* Rule = SimRuleOf(Level);
  UINT32 Features = gSimConfig.Instances[Instance].Features;
  if (Rule == nullptr) {
    return 0;
  }
  if (Level == RAID_LEVEL_0 && (Features & (1u << 7)) != 0) {
    return 1;
  }
  return (Features >> Rule->Feature) & 1;
}

UINT8 SimMinDiskCount(UINT32 Level) {
  const SIM_LEVEL_RULE* Rule = SimRuleOf(Level);
  return Rule == nullptr ? 2 : Rule->MinDisks;
}

// 0 when Count disks suit the level; no disks at all is always 32 ("select
// at least one disk"); an unknown level is 8 (not supported).
UINT32 SimCheckDiskCount(UINT8 Instance, UINT8 Count, UINT32 Level) {
  const SIM_LEVEL_RULE* Rule = SimRuleOf(Level);
  UINT16 Most = gSimConfig.Instances[Instance].VersionTable.Entry[VERSION_ENTRY_MAX_ARRAY_DISKS];
  if (Rule == nullptr) {
    return 8;
  }
  if (Count == 0) {
    return 32;
  }
  if (Count < Rule->MinDisks) {
    return Rule->TooFewCode;
  }
  if ((Rule->ExactDisks != 0 && Count > Rule->ExactDisks) || Count > Most) {
    return Rule->TooManyCode;
  }
  return 0;
}

// How many disks' worth of capacity a volume of the level holds.
UINT8 SimDataDisks(UINT32 Level, UINT8 Count) {
  switch (Level) {
    case RAID_LEVEL_0:
      return Count;
    case RAID_LEVEL_5:
      return Count > 1 ? static_cast<UINT8>(Count - 1) : 0;
    case RAID_LEVEL_10:
      return static_cast<UINT8>(Count / 2);
    case RAID_LEVEL_1:
    case RAID_LEVEL_QMV:
    case RAID_LEVEL_SDR0:
      return Count != 0 ? 1 : 0;
    default:
      return 0;
  }
}

UINT16 SimStripMask(UINT32 Level) {
  const SIM_LEVEL_RULE* Rule = SimRuleOf(Level);
  return Rule == nullptr ? 0 : Rule->StripMask;
}

UINT16 SimStripBit(UINT16 SizeKB) {
  for (UINT16 Bit = 1; Bit <= 32; Bit = static_cast<UINT16>(Bit << 1)) {
    if (SimStripSize(Bit) == SizeKB) {
      return Bit;
    }
  }
  return 0;
}

UINT16 SimStripSize(UINT16 Bit) {
  switch (Bit) {
    case 1:
      return 4;
    case 2:
      return 8;
    case 4:
      return 16;
    case 8:
      return 32;
    case 16:
      return 64;
    case 32:
      return 128;
    default:
      return 0;
  }
}

// Small strips for solid-state disks, large ones for few hard disks.
UINT16 SimDefaultStrip(UINT32 Level, UINT8 Count, UINT8 AllSsd) {
  switch (Level) {
    case RAID_LEVEL_0:
      return AllSsd ? 16 : (Count <= 2 ? 128 : 64);
    case RAID_LEVEL_5:
      return AllSsd ? 16 : (Count == 3 ? 64 : 32);
    case RAID_LEVEL_10:
      return AllSsd ? 16 : 64;
    case RAID_LEVEL_1:
    case RAID_LEVEL_QMV:
      return 64;
    case RAID_LEVEL_SDR0:
      return 128;
    default:
      return 0;
  }
}

// 2048 blocks of 512 bytes make one MB; sizes that do not fit the 32-bit MB
// fields are cut to the largest value short of "largest possible".
UINT32 SimBlocksToMB(UINT64 Blocks) {
  UINT64 MB = Blocks / 2048;
  return MB >= 0xFFFFFFFFull ? 0xFFFFFFFEu : static_cast<UINT32>(MB);
}

UINT8 SimArrayDiskCount(const SIM_ARRAY* Array) {
  return static_cast<UINT8>(SimCountBits(Array->DiskMask) + Array->Missing);
}

UINT64 SimArrayUsedBlocks(const SIM_MODEL* Model, UINT8 Array) {
  UINT64 Used = 0;
  for (UINT8 V = 0; V < Model->VolumeCount; V++) {
    if (Model->Volumes[V].Record.Array == Array) {
      Used += Model->Volumes[V].DiskBlocks;
    }
  }
  return Used;
}

UINT32 SimLargestVolumeMB(UINT32 Level, UINT8 DiskCount, UINT64 DiskBlocks) {
  UINT8 Data = SimDataDisks(Level, DiskCount);
  if (Data == 0 || DiskBlocks > (~0ull / Data)) {
    return Data == 0 ? 0 : 0xFFFFFFFEu;
  }
  return SimBlocksToMB(DiskBlocks * Data);
}
