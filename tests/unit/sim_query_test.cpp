// The asking operations against the shipped scenarios: records, masks,
// usable arrays, level rules, strip sizes, ids and texts.
#include <set>

#include "sim_test_support.h"

namespace {

TEST(SimQuery, MirrorWithTwoVolumes) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("raid1-two-volumes.scn");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->GetVolumeCount(), 2);
  ASSERT_EQ(P->GetArrayCount(), 1);
  RAID_VOLUME_INFO System = SimTestVolume(P, 0);
  RAID_VOLUME_INFO Data = SimTestVolume(P, 1);
  EXPECT_EQ(SimTestName(System), "System");
  EXPECT_EQ(System.RaidLevel, RAID_LEVEL_1);
  // 200 GB at 2048 blocks per megabyte is 419430400 blocks, which leaves 1534094768 of the disk
  // for the data volume.
  EXPECT_EQ(System.TotalBlocks, 200ull * 1024 * 2048);
  EXPECT_EQ(System.StripSize, 64);
  EXPECT_EQ(System.MemberDisks, 2);
  EXPECT_EQ(System.DomainsMirrors, 2);
  EXPECT_EQ(System.Bootable, 1);
  EXPECT_EQ(System.Array, 0);
  EXPECT_STREQ(P->GetCodeText(System.RaidLevelCode), "RAID1(Mirror)");
  EXPECT_STREQ(P->GetCodeText(System.StateCode), "Normal");
  // The data volume takes the rest of the 1 TB disks.
  EXPECT_EQ(Data.TotalBlocks, 1953525168ull - 200ull * 1024 * 2048);
  EXPECT_EQ(Data.TargetId, 1);
  EXPECT_EQ(Data.Array, 0);
  RAID_ARRAY_INFO Array = SimTestArray(P, 0);
  EXPECT_EQ(Array.NumDisks, 2);
  EXPECT_EQ(Array.RAIDDevs, 2);
  EXPECT_EQ(Array.FreeMB, 0u);
  // TotalMB counts the raw space of both disks, not the mirrored half. The product is taken before
  // the division: 3907050336 / 2048 gives 1907739, while rounding each disk first would give
  // 1907738.
  EXPECT_EQ(Array.TotalMB, 1953525168ull * 2 / 2048);
  for (UINT8 S : {2, 3}) {
    RAID_DISK_INFO Disk = SimTestDisk(P, S);
    // Two is the value for a disk in an array; a disk outside one reports 1.
    EXPECT_EQ(Disk.Membership, 2u);
    EXPECT_EQ(Disk.Array, 0);
    EXPECT_EQ(Disk.State, 0x53Au | BOOTABLE_DISK);
    EXPECT_EQ(Disk.FreeBlks, 0u);
    EXPECT_EQ(Disk.MetadataFlags, 1);
    EXPECT_STREQ(P->GetCodeText(Disk.StateCode), "Member Disk");
  }
  EXPECT_STREQ(P->GetCodeText(SimTestDisk(P, 4).StateCode), "Non-RAID Disk");
}

struct SIM_MASK_CASE {
  // Scenario text laid over raid1-two-volumes.scn, so a row states just what differs from the full
  // mirror.
  const char* Extra;
  UINT32 Level;
  // Bit n stands for disk n. 0x33 is disks 0, 1, 4 and 5, the ones outside the array.
  UINT32 FreeMask;  // GetDiskMask (level, 1)
  // This mask adds the members of an array that can take another volume of the level. With the
  // data volume cut to 100 GB, disks 2 and 3 join and 0x33 becomes 0x3F.
  UINT32 AllMask;   // GetDiskMask (level, 0)
  UINT8 Usable;     // IsArrayUsable (0, level)
};

// raid1-two-volumes.scn: disks 2 and 3 hold a full mirror array.
const SIM_MASK_CASE kMaskCases[] = {
    {"", RAID_LEVEL_1, 0x33, 0x33, 0},
    {"", RAID_LEVEL_0, 0x33, 0x33, 0},
    {"", RAID_LEVEL_QMV, 0x33, 0x33, 0},
    // The data volume smaller: the array has room for a RAID 0 or 1 volume.
    {"[volume 1]\nsize = 100GB\n", RAID_LEVEL_1, 0x33, 0x3F, 1},
    {"[volume 1]\nsize = 100GB\n", RAID_LEVEL_0, 0x33, 0x3F, 1},
    {"[volume 1]\nsize = 100GB\n", RAID_LEVEL_5, 0x33, 0x33, 0},   // three disks at least
    {"[volume 1]\nsize = 100GB\n", RAID_LEVEL_10, 0x33, 0x33, 0},  // four disks
    {"[volume 1]\nsize = 100GB\n", RAID_LEVEL_QMV, 0x33, 0x33, 0},  // never on an existing array
    // Room left, but less than the smallest volume.
    {"[volume 1]\nsize = 1533994768 blocks\n", RAID_LEVEL_1, 0x33, 0x33, 0},
    // Disks that cannot form an array.
    {"[disk 0]\nspare = yes\n[disk 1]\nsmart = triggered\n[disk 4]\nfailed = yes\n[disk 5]\nattributes = 0x40\n",
     RAID_LEVEL_1, 0x00, 0x00, 0},
    {"[disk 0]\nmetadata = yes\n[disk 1]\nattributes = 0x04\n[disk 4]\nstate = 0x41\n", RAID_LEVEL_1, 0x20, 0x20, 0},
    {"[disk 5]\nattributes = 0x08\n", RAID_LEVEL_1, 0x33, 0x33, 0},  // external disks may
    // A level the driver does not offer.
    {"[instance 0]\nfeatures = 0 2 4 5 7 11\n", RAID_LEVEL_1, 0, 0, 0},
    {"[instance 0]\nfeatures = 1\n", RAID_LEVEL_0, 0, 0, 0},
    {"[instance 0]\nfeatures = 7\n", RAID_LEVEL_0, 0x33, 0x33, 0},
};

TEST(SimQuery, DiskMasksAndUsableArrays) {
  // The row with 1533994768 blocks leaves 1534094768 - 1533994768 = 100000 blocks free, which is
  // still too little for a volume, so the array stays unusable.
  for (const SIM_MASK_CASE& Case : kMaskCases) {
    SCOPED_TRACE(std::string(Case.Extra) + " level " + std::to_string(Case.Level));
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("raid1-two-volumes.scn", Case.Extra);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->GetDiskMask(Case.Level, 1), Case.FreeMask);
    EXPECT_EQ(P->GetDiskMask(Case.Level, 0), Case.AllMask);
    EXPECT_EQ(P->IsArrayUsable(0, Case.Level), Case.Usable);
    // The scenario has one array, so index 1 names none and the answer is 0 for each level.
    EXPECT_EQ(P->IsArrayUsable(1, Case.Level), 0);
  }
}

struct SIM_COUNT_CASE {
  UINT32 Level;
  UINT8 Count;
  UINT32 Answer;
};

// The answers are status codes, with 0 for a fitting count. Too many disks give 10, no disk gives
// 32, and too few or a wrong fixed number give a code that depends on the level, such as 36,
// "Select two disks". Levels 0 and 64 are not known and give 8.
const SIM_COUNT_CASE kCountCases[] = {
    {RAID_LEVEL_0, 0, 32},    {RAID_LEVEL_0, 1, 33},    {RAID_LEVEL_0, 2, 0},     {RAID_LEVEL_0, 6, 0},
    {RAID_LEVEL_0, 7, 10},    {RAID_LEVEL_1, 1, 36},    {RAID_LEVEL_1, 2, 0},     {RAID_LEVEL_1, 3, 36},
    {RAID_LEVEL_5, 2, 34},    {RAID_LEVEL_5, 3, 0},     {RAID_LEVEL_5, 6, 0},     {RAID_LEVEL_5, 7, 10},
    {RAID_LEVEL_10, 3, 37},   {RAID_LEVEL_10, 4, 0},    {RAID_LEVEL_10, 5, 37},   {RAID_LEVEL_QMV, 2, 0},
    {RAID_LEVEL_QMV, 3, 36},  {RAID_LEVEL_SDR0, 1, 0},  {RAID_LEVEL_SDR0, 2, 10}, {RAID_LEVEL_SDR0, 0, 32},
    {0, 2, 8},                {64, 2, 8},
};

TEST(SimQuery, DiskCountsPerLevel) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  for (const SIM_COUNT_CASE& Case : kCountCases) {
    // The count is a byte and would print as a character without the cast.
    EXPECT_EQ(P->CheckDiskCount(Case.Count, Case.Level), Case.Answer) << Case.Level << " x" << int(Case.Count);
  }
  const std::pair<UINT32, UINT8> Minimums[] = {{RAID_LEVEL_0, 2},   {RAID_LEVEL_1, 2},   {RAID_LEVEL_5, 3},
                                               {RAID_LEVEL_10, 4},  {RAID_LEVEL_QMV, 2}, {RAID_LEVEL_SDR0, 1}};
  for (auto [Level, Minimum] : Minimums) {
    EXPECT_EQ(P->GetMinDiskCount(Level), Minimum) << Level;
  }
  // The most disks of an array come from the version table.
  ASSERT_NE(P = SimTestLoad("default.scn", "[instance 0]\nmax_array_disks = 3\n"), nullptr);
  // With the limit at 3, four disks are too many, though the unchanged scenario accepts six. Three
  // disks still satisfy RAID 5.
  EXPECT_EQ(P->CheckDiskCount(4, RAID_LEVEL_0), 10u);
  EXPECT_EQ(P->CheckDiskCount(3, RAID_LEVEL_5), 0u);
}

TEST(SimQuery, StripSizes) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  // The bit is the size divided by 4, so 4 maps to bit value 1 and 128 to 32.
  const std::pair<UINT16, UINT16> Bits[] = {{4, 1}, {8, 2}, {16, 4}, {32, 8}, {64, 16}, {128, 32}};
  for (auto [Size, Bit] : Bits) {
    EXPECT_EQ(P->StripSizeToBit(Size), Bit) << Size;
    EXPECT_EQ(P->StripBitToSize(Bit), Size) << Bit;
  }
  // Zero means no such size. 48 lies between two valid sizes and 256 is above the largest.
  for (UINT16 Unknown : {0, 2, 48, 256, 65535}) {
    EXPECT_EQ(P->StripSizeToBit(Unknown), 0) << Unknown;
  }
  // 3 has two bits set and names no single size; 64 would be the bit after the last valid one.
  EXPECT_EQ(P->StripBitToSize(3), 0);
  EXPECT_EQ(P->StripBitToSize(64), 0);
  // Reading the masks with the table above: 0x3F allows 4 to 128, 0x10 just 64, 0x3C 16 to 128,
  // and 0x1F 4 to 64.
  EXPECT_EQ(P->GetStripSizeMask(RAID_LEVEL_0), 0x3F);
  EXPECT_EQ(P->GetStripSizeMask(RAID_LEVEL_1), 0x10);
  EXPECT_EQ(P->GetStripSizeMask(RAID_LEVEL_5), 0x3C);
  EXPECT_EQ(P->GetStripSizeMask(RAID_LEVEL_10), 0x1F);
  EXPECT_EQ(P->GetStripSizeMask(RAID_LEVEL_QMV), 0x10);
  EXPECT_EQ(P->GetStripSizeMask(0), 0);
  // The default depends on the level, the number of disks and whether they are SSDs. For RAID 0 a
  // third disk halves 128 to 64, and SSDs bring it down to 16.
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_0, 2, 0), 128);
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_0, 3, 0), 64);
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_0, 2, 1), 16);
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_5, 3, 0), 64);
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_5, 4, 0), 32);
  EXPECT_EQ(P->GetDefaultStripSize(RAID_LEVEL_1, 2, 1), 64);
  // Every default is one the level allows.
  for (UINT32 Level : {RAID_LEVEL_0, RAID_LEVEL_1, RAID_LEVEL_5, RAID_LEVEL_10, RAID_LEVEL_QMV, RAID_LEVEL_SDR0}) {
    for (UINT8 Ssd : {0, 1}) {
      // Turning the default into its bit lets one AND check it against the mask. A size unknown to
      // StripSizeToBit gives 0 and fails as well.
      UINT16 Bit = P->StripSizeToBit(P->GetDefaultStripSize(Level, 4, Ssd));
      EXPECT_NE(Bit & P->GetStripSizeMask(Level), 0) << Level;
    }
  }
}

TEST(SimQuery, DeviceIdsAndTheirTexts) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", "[disk 5]\nid = 1.7\n");
  ASSERT_NE(P, nullptr);
  // The major number sits above the low 16 bits: 1 << 16 | 7 is 0x10007.
  EXPECT_EQ(P->MakeDeviceId(1, 7), 0x10007u);
  EXPECT_EQ(P->GetDeviceIdMajor(0x10007), 1);
  EXPECT_EQ(P->GetDeviceIdMinor(0x10007), 7);
  EXPECT_EQ(P->GetDeviceIdMajor(DEVICE_ID_NONE), 0xFF);
  EXPECT_EQ(SimTestDisk(P, 5).DeviceId, 0x10007u);
  // The type is looked up among the disks of the instance by id, so the answers depend on the
  // loaded scenario, and an id that no disk carries gives Unknown.
  EXPECT_STREQ(P->GetDiskTypeText(0x00000), "SSD");
  EXPECT_STREQ(P->GetDiskTypeText(0x00002), "Hard Disk");
  EXPECT_STREQ(P->GetDiskTypeText(0x10007), "Hard Disk");
  EXPECT_STREQ(P->GetDiskTypeText(0x00005), "Unknown");  // the id moved away
  EXPECT_STREQ(P->GetDiskTypeText(DEVICE_ID_NONE), "Unknown");
  EXPECT_STREQ(P->GetInterfaceText(0), "SATA");
  EXPECT_STREQ(P->GetInterfaceText(1), "eSATA");
  EXPECT_STREQ(P->GetInterfaceText(2), "PCIe");
  EXPECT_STREQ(P->GetInterfaceText(9), "Unknown");
}

// Every code a record can carry has a word of its own, and the kinds do not
// share codes.
TEST(SimQuery, CodeTextsAreDistinct) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  // First and last code of each kind, both included. Adding a code to a kind means extending its
  // range here.
  const UINT32 Ranges[][2] = {{0x100, 0x107}, {0x200, 0x205}, {0x300, 0x305}, {0x400, 0x402}, {0x500, 0x502}};
  std::set<std::string> PerRange;
  for (auto& Range : Ranges) {
    // The set starts empty for each range, so a word must be unique among the codes of one kind
    // but may turn up again in another.
    std::set<std::string> Words;
    for (UINT32 Code = Range[0]; Code <= Range[1]; Code++) {
      const CHAR8* Text = P->GetCodeText(Code);
      ASSERT_NE(Text, nullptr);
      EXPECT_STRNE(Text, "Unknown") << Code;
      // insert reports false in second when the word is already in the set.
      EXPECT_TRUE(Words.insert(Text).second) << "code " << Code << " repeats " << Text;
    }
  }
  EXPECT_STREQ(P->GetCodeText(0), "Unknown");
  EXPECT_STREQ(P->GetCodeText(0x108), "Unknown");
  EXPECT_STREQ(P->GetStatusText(0), "Success");
  EXPECT_STREQ(P->GetStatusText(14), "Volume not found");
  EXPECT_STREQ(P->GetStatusText(36), "Select two disks");
  EXPECT_STREQ(P->GetStatusText(38), "Unknown status");
  EXPECT_STREQ(P->GetStatusText(0xFFFFFFFF), "Unknown status");
}

TEST(SimQuery, AcceleratedPair) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn");
  ASSERT_NE(P, nullptr);
  RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
  RAID_VOLUME_INFO Cache = SimTestVolume(P, 1);
  EXPECT_EQ(P->IsVolumeAccelerated(&Data), 1);
  // Both halves of the pair count as accelerated, but just the cache half is hidden from the
  // user's view of volumes.
  EXPECT_EQ(P->IsVolumeAccelerated(&Cache), 1);
  EXPECT_EQ(P->IsHiddenVolume(&Data), 0);
  EXPECT_EQ(P->IsHiddenVolume(&Cache), 1);
  EXPECT_EQ(Data.CacheDirty, 1);
  EXPECT_EQ(Data.CacheState, 0);
  EXPECT_STREQ(P->GetCodeText(Data.CacheModeCode), "Maximized");
  EXPECT_STREQ(P->GetCodeText(Data.CacheDetailCode), "Dirty");
  EXPECT_EQ(Cache.RaidLevel, RAID_LEVEL_SDR0);
  EXPECT_EQ(Cache.TotalBlocks, 64ull * 1024 * 2048);
  EXPECT_EQ(Cache.StripSize, 16);
  RAID_DISK_INFO Ssd = SimTestDisk(P, 0);
  RAID_DISK_INFO Hdd = SimTestDisk(P, 2);
  EXPECT_EQ(P->IsCacheDisk(&Ssd), 1);
  EXPECT_EQ(P->IsCacheDisk(&Hdd), 0);
  EXPECT_EQ(P->GetCacheSyncLength(P), 4096u);
  // A record that names no volume, and the member-volume name.
  RAID_VOLUME_INFO Member = {};
  // The 15 bytes are the name without its terminator. What follows them is zero because the record
  // was cleared above.
  memcpy(Member.Name, "##NGSA_MEMBER##", 15);
  EXPECT_EQ(P->IsVolumeAccelerated(&Member), 0);
  EXPECT_EQ(P->IsHiddenVolume(&Member), 1);
  // Null records are accepted and answer 0.
  EXPECT_EQ(P->IsVolumeAccelerated(nullptr), 0);
  EXPECT_EQ(P->IsCacheDisk(nullptr), 0);
}

TEST(SimQuery, RecoveryAndQuentaVolumes) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("recovery.scn");
  ASSERT_NE(P, nullptr);
  RAID_VOLUME_INFO Recovery = SimTestVolume(P, 0);
  EXPECT_EQ(Recovery.RaidLevel, RAID_LEVEL_QMV);
  EXPECT_EQ(Recovery.TotalBlocks, 1953525168u);
  EXPECT_STREQ(P->GetCodeText(Recovery.RaidLevelCode), "Recovery");
  QUENTA_VOLUME_INFO Quenta = {};
  // Without such a volume the call answers with an error status, so callers must check it before
  // reading the record.
  EXPECT_NE(P->GetQuentaVolumeInfo(&Quenta), 0u);

  ASSERT_NE(P = SimTestLoad("quenta.scn"), nullptr);
  ASSERT_EQ(P->GetQuentaVolumeInfo(&Quenta), 0u);
  EXPECT_STREQ(Quenta.Name, "Quenta Volume");
  // The volume joins its two drives end to end, so its size is the plain sum, 4907244384 blocks.
  EXPECT_EQ(Quenta.TotalBlocks, 1000215216ull + 3907029168ull);
  EXPECT_EQ(Quenta.MigrationType, QUENTA_MIGRATION_CREATION);
  EXPECT_EQ(Quenta.SeparationMode, QUENTA_SEPARATION_SAFE);
  RAID_DISK_INFO Fast = SimTestDisk(P, 0);
  // Drives of this volume report 0, not the 1 of a free disk, so neither value alone covers the
  // disks outside an array.
  EXPECT_EQ(Fast.Membership, 0u);
  EXPECT_STREQ(P->GetCodeText(Fast.StateCode), "Quenta Member");
  // 0x2E is disks 1, 2, 3 and 5, with bits 0 and 4 missing.
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 0x2Eu);  // neither drive of the volume
}

TEST(SimQuery, EachInstanceAnswersForItself) {
  ASSERT_NE(SimTestLoad("two-instances.scn"), nullptr);
  ASSERT_EQ(SimInstanceCount(), 2);
  RAID_CONFIG_PROTOCOL* Other = SimInstance(0);
  RAID_CONFIG_PROTOCOL* Sata = SimInstance(1);
  EXPECT_EQ(SimInstance(2), nullptr);
  EXPECT_STREQ(Other->Name, "sSATA");
  EXPECT_STREQ(Sata->Name, "SATA");
  EXPECT_EQ(Other->GetDiskCount(), 2);
  EXPECT_EQ(Sata->GetDiskCount(), 6);
  // GetDiskCount takes no argument that could name an instance, so each protocol needs a function
  // of its own to know whose disks to count.
  EXPECT_NE(Other->GetDiskCount, Sata->GetDiskCount);
  EXPECT_EQ(SimTestCreate(Sata, "Mirror", RAID_LEVEL_1, {2, 3}), 0u);
  EXPECT_EQ(Sata->GetVolumeCount(), 1);
  EXPECT_EQ(Other->GetVolumeCount(), 0);
  // Disk 0 of the other instance keeps Membership 1 after the mirror is made on the SATA instance.
  EXPECT_EQ(SimTestDisk(Other, 0).Membership, 1u);
}

TEST(SimQuery, WrongVersion) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("wrong-version.scn");
  ASSERT_NE(P, nullptr);
  const RAID_VERSION_TABLE* Table = P->GetVersionTable(P);
  ASSERT_NE(Table, nullptr);
  // The scenario loads without complaint: the difference shows in the version table, and refusing
  // it is left to whoever reads the table.
  EXPECT_EQ(Table->Entry[VERSION_ENTRY_MAJOR], 15);
  EXPECT_EQ(Table->Entry[VERSION_ENTRY_MINOR], 9);
  EXPECT_EQ(P->ProtocolVersion, 25u);
  EXPECT_EQ(P->InterfaceSize, 432u);
}

}  // namespace
