// Volume creation, deletion, disk reset and spares change the model as the
// reports will then show it.
#include "sim_test_support.h"

namespace {

// Drives volume creation, deletion, disk reset and spare marking through the protocol table, then
// reads the disk, volume and array records to see that they agree. Creating takes a fixed order:
// mark the disks, ask CreateVolume for the largest size, then call it again to create. Reports
// show the change at once, but the written state has it only after CommitChanges. Each test loads
// its own world, and expected sizes are worked out from the disks' block counts at 2048 blocks per
// MB.
TEST(SimVolume, CreatedVolumeShowsUp) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  // CreateVolume takes its disks from these marks, not from its parameters, so they must be set
  // first.
  ASSERT_EQ(P->SetDiskSelection(4, 1, 0), 0u);
  ASSERT_EQ(P->SetDiskSelection(5, 1, 0), 0u);
  VOLUME_CREATE_PARAMS Params = {};
  Params.Name = "Stripe";
  Params.SizeMB = CREATE_SIZE_MAX;
  Params.StripSize = 64;
  Params.RaidLevel = RAID_LEVEL_0;
  // The query writes the largest size and changes nothing.
  ASSERT_EQ(P->CreateVolume(&Params, 0xFF, 0, 1), 0u);
  // Both disks together have 7814058336 blocks, which is 3815458 MB after the division drops the
  // remainder.
  EXPECT_EQ(Params.SizeMB, 3907029168ull * 2 / 2048);
  EXPECT_EQ(P->GetVolumeCount(), 0);
  // The query has overwritten SizeMB, so the wanted size must be set again before the creating
  // call.
  Params.SizeMB = 500 * 1024;
  ASSERT_EQ(P->CreateVolume(&Params, 0xFF, 1, 1), 0u);
  ASSERT_EQ(P->GetVolumeCount(), 1);
  ASSERT_EQ(P->GetArrayCount(), 1);
  RAID_VOLUME_INFO Volume = SimTestVolume(P, 0);
  EXPECT_EQ(SimTestName(Volume), "Stripe");
  EXPECT_EQ(Volume.RaidLevel, RAID_LEVEL_0);
  EXPECT_EQ(Volume.TotalBlocks, 500ull * 1024 * 2048);
  EXPECT_EQ(Volume.StripSize, 64);
  EXPECT_EQ(Volume.MemberDisks, 2);
  EXPECT_EQ(Volume.Array, 0);
  EXPECT_EQ(Volume.TargetId, 0);
  for (UINT8 S : {4, 5}) {
    RAID_DISK_INFO Disk = SimTestDisk(P, S);
    EXPECT_EQ(Disk.Membership, 2u);
    EXPECT_EQ(Disk.Array, 0);
    // A stripe is shared evenly: of the 500 GB, each disk gives 250 GB, or 524288000 blocks, and
    // keeps 3382741168 free.
    EXPECT_EQ(Disk.FreeBlks, 3907029168ull - 250ull * 1024 * 2048);
  }
  RAID_ARRAY_INFO Array = SimTestArray(P, 0);
  EXPECT_EQ(Array.NumDisks, 2);
  EXPECT_EQ(Array.RAIDDevs, 1);
  // The array counts the free room of both disks, 3303458 MB, which is the 3815458 MB from the
  // query less the 512000 MB now used.
  EXPECT_EQ(Array.FreeMB, (3907029168ull - 250ull * 1024 * 2048) * 2 / 2048);
}

struct SIM_CREATE_CASE {
  const char* Name;
  UINT32 Level;
  // Copying an initializer_list does not copy its elements. The slots here live as long as the
  // table does, but a case built from a temporary list and kept would point at dead memory.
  std::initializer_list<UINT8> Slots;
  UINT16 Strip;       // 0: the default
  UINT64 Blocks;      // expected size
  UINT16 StripShown;  // expected strip size
};

// Expected sizes follow from the smallest disk and the number of disks that hold data: RAID 5 on
// three disks counts two, 2 * 1953525168 = 3907050336 blocks, and RAID 10 on four disks also
// counts two. With strip 0 the default depends on the disks as well as the level: RAID 0 gets 128
// on hard disks but 16 on the SSDs in slots 0 and 1.
const SIM_CREATE_CASE kCreateCases[] = {
    {"R0", RAID_LEVEL_0, {2, 3}, 0, 1953525168ull * 2, 128},
    {"R0ssd", RAID_LEVEL_0, {0, 1}, 0, 1000215216ull * 2, 16},
    {"R1", RAID_LEVEL_1, {2, 4}, 64, 1953525168ull, 64},        // the smaller disk sets the size
    {"R5", RAID_LEVEL_5, {2, 3, 4}, 32, 1953525168ull * 2, 32},
    {"R10", RAID_LEVEL_10, {2, 3, 4, 5}, 0, 1953525168ull * 2, 64},
    {"Single", RAID_LEVEL_SDR0, {5}, 0, 3907029168ull, 128},
    {"Recover", RAID_LEVEL_QMV, {2, 3}, 64, 1953525168ull, 64},
};

TEST(SimVolume, EveryLevel) {
  for (const SIM_CREATE_CASE& Case : kCreateCases) {
    SCOPED_TRACE(Case.Name);
    // A fresh world for each level frees all slots again and makes the new volume index 0.
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(SimTestCreate(P, Case.Name, Case.Level, Case.Slots, CREATE_SIZE_MAX, Case.Strip), 0u);
    RAID_VOLUME_INFO Volume = SimTestVolume(P, 0);
    EXPECT_EQ(Volume.RaidLevel, Case.Level);
    EXPECT_EQ(Volume.TotalBlocks, Case.Blocks);
    EXPECT_EQ(Volume.StripSize, Case.StripShown);
    EXPECT_EQ(Volume.MemberDisks, Case.Slots.size());
    // The selection was used up.
    for (UINT8 S : Case.Slots) {
      EXPECT_EQ(SimTestDisk(P, S).Membership, 2u);
    }
  }
}

TEST(SimVolume, RecoveryVolumeKeepsRolesAndSyncMode) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  // SimTestCreate gives the first slot role 1 (master), the second role 2.
  ASSERT_EQ(SimTestCreate(P, "Recover", RAID_LEVEL_QMV, {3, 2}, CREATE_SIZE_MAX, 64, 0xFF, 1), 0u);
  std::string State = SimTestState();  // nothing committed yet
  EXPECT_EQ(State.find("[volume 0]"), std::string::npos);
  // Creating the volume was not enough to put it in the written state; this call does that.
  P->CommitChanges(P);
  State = SimTestState();
  // The slots were given as 3, then 2, so the master is the first one named, not the lowest.
  EXPECT_NE(State.find("master = 3\nrecovery = 2\nsync = manual\n"), std::string::npos) << State;
  EXPECT_EQ(P->IsRecoveryActionValid(0, 3), 1);
  EXPECT_EQ(P->IsRecoveryActionValid(0, 2), 1);
}

TEST(SimVolume, SecondVolumeTakesTheRestOfTheArray) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(SimTestCreate(P, "System", RAID_LEVEL_1, {2, 3}, 100 * 1024), 0u);
  // An array of two disks with room left can take another RAID 1 or RAID 0 volume, but not RAID 5,
  // which needs more disks.
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_1), 1);
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_0), 1);
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_5), 0);
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 0), 0x3Fu);
  // With a second argument of 1 the mask leaves out array members: 0x33 has bits 0, 1, 4 and 5
  // set, so slots 2 and 3 are missing.
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 0x33u);
  // The tool marks the array's disks and names the array.
  ASSERT_EQ(SimTestCreate(P, "Data", RAID_LEVEL_0, {2, 3}, CREATE_SIZE_MAX, 0, /*ArrayIndex*/ 0), 0u);
  ASSERT_EQ(P->GetVolumeCount(), 2);
  EXPECT_EQ(P->GetArrayCount(), 1);
  // The mirror uses its full 100 GB, 209715200 blocks, on each disk. That leaves 1743809968 blocks
  // per disk, and the stripe gets twice that.
  UINT64 Rest = 1953525168ull - 100ull * 1024 * 2048;
  RAID_VOLUME_INFO Data = SimTestVolume(P, 1);
  EXPECT_EQ(Data.Array, 0);
  EXPECT_EQ(Data.RaidLevel, RAID_LEVEL_0);
  EXPECT_EQ(Data.TotalBlocks, Rest * 2);
  EXPECT_EQ(Data.TargetId, 1);
  EXPECT_EQ(SimTestArray(P, 0).FreeMB, 0u);
  EXPECT_EQ(SimTestArray(P, 0).RAIDDevs, 2);
  EXPECT_EQ(SimTestDisk(P, 2).FreeBlks, 0u);
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_1), 0);
}

struct SIM_REFUSAL_CASE {
  const char* Why;
  const char* Extra;  // appended to default.scn
  const char* Name;
  UINT32 Level;
  std::initializer_list<UINT8> Slots;
  UINT32 SizeMB;
  UINT16 Strip;
  UINT8 ArrayIndex;
  // The status may come from either call in SimTestCreate, which returns early when the query is
  // refused.
  UINT32 Status;
};

// Extra lines set up the reason for a refusal. A volume without a size fills its array, so the
// full array case has no room left, whereas size = 10GB leaves room and the recovery volume is
// refused all the same. The query always asks for the largest size, so the 99 MB case can fail
// only in the creating call. The long name has 17 characters, one more than a volume record holds.
const SIM_REFUSAL_CASE kRefusalCases[] = {
    {"no disks", "", "V", RAID_LEVEL_1, {}, CREATE_SIZE_MAX, 0, 0xFF, 32},
    {"three disks for RAID 1", "", "V", RAID_LEVEL_1, {2, 3, 4}, CREATE_SIZE_MAX, 0, 0xFF, 36},
    {"one disk for RAID 5", "", "V", RAID_LEVEL_5, {2}, CREATE_SIZE_MAX, 0, 0xFF, 34},
    {"unknown level", "", "V", 0x40, {2, 3}, CREATE_SIZE_MAX, 0, 0xFF, 8},
    {"level not offered", "[instance 0]\nfeatures = 0\n", "V", RAID_LEVEL_1, {2, 3}, CREATE_SIZE_MAX, 0, 0xFF, 8},
    {"strip size for RAID 1", "", "V", RAID_LEVEL_1, {2, 3}, CREATE_SIZE_MAX, 128, 0xFF, 11},
    {"strip size unknown", "", "V", RAID_LEVEL_0, {2, 3}, CREATE_SIZE_MAX, 48, 0xFF, 11},
    {"name too long", "", "ABCDEFGHIJKLMNOPQ", RAID_LEVEL_1, {2, 3}, CREATE_SIZE_MAX, 0, 0xFF, 7},
    {"empty name", "", "", RAID_LEVEL_1, {2, 3}, CREATE_SIZE_MAX, 0, 0xFF, 7},
    {"name in use", "[volume 0]\nname = Data\ndisks = 4 5\nlevel = raid1\n", "Data", RAID_LEVEL_1, {2, 3},
     CREATE_SIZE_MAX, 0, 0xFF, 6},
    {"too small", "", "V", RAID_LEVEL_1, {2, 3}, 99, 0, 0xFF, 12},
    {"no such array", "", "V", RAID_LEVEL_1, {2, 3}, CREATE_SIZE_MAX, 0, 0, 4},
    {"full array", "[volume 0]\nname = Data\ndisks = 2 3\nlevel = raid1\n", "V", RAID_LEVEL_1, {2, 3},
     CREATE_SIZE_MAX, 0, 0, 16},
    {"recovery volume on an array", "[volume 0]\nname = Data\ndisks = 2 3\nlevel = raid1\nsize = 10GB\n", "V",
     RAID_LEVEL_QMV, {2, 3}, CREATE_SIZE_MAX, 0, 0, 16},
    {"disks too small", "[disk 2]\nblocks = 1000\n[disk 3]\nblocks = 1000\n", "V", RAID_LEVEL_1, {2, 3},
     CREATE_SIZE_MAX, 0, 0xFF, 13},
};

TEST(SimVolume, RefusalsChangeNothing) {
  for (const SIM_REFUSAL_CASE& Case : kRefusalCases) {
    SCOPED_TRACE(Case.Why);
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", Case.Extra);
    ASSERT_NE(P, nullptr);
    // Some cases already start with a volume, so the counts are compared with those before the
    // attempt, not with zero.
    UINT8 Volumes = P->GetVolumeCount();
    UINT8 Arrays = P->GetArrayCount();
    EXPECT_EQ(SimTestCreate(P, Case.Name, Case.Level, Case.Slots, Case.SizeMB, Case.Strip, Case.ArrayIndex),
              Case.Status);
    EXPECT_EQ(P->GetVolumeCount(), Volumes);
    EXPECT_EQ(P->GetArrayCount(), Arrays);
  }
}

TEST(SimVolume, SelectionOfUnusableDisks) {
  RAID_CONFIG_PROTOCOL* P =
      SimTestLoad("default.scn", "[disk 0]\nspare = yes\n[disk 1]\nsmart = triggered\n[disk 3]\npresent = no\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->SetDiskSelection(0, 1, 0), 5u);
  EXPECT_EQ(P->SetDiskSelection(1, 1, 0), 5u);
  EXPECT_EQ(P->SetDiskSelection(3, 1, 0), 2u);
  // Clearing a mark on an empty slot is refused too, as is slot 6, past the last one.
  // SimTestCreate ignores these results when it clears all marks.
  EXPECT_EQ(P->SetDiskSelection(3, 0, 0), 2u);
  EXPECT_EQ(P->SetDiskSelection(6, 0, 0), 2u);
  EXPECT_EQ(P->SetDiskSelection(2, 1, 3), 1u);
  // This mark stays set and counts in the recovery volume query below.
  EXPECT_EQ(P->SetDiskSelection(2, 1, 2), 0u);
  EXPECT_EQ(P->SetDiskSelection(0, 0, 0), 0u);
  // A recovery volume needs one master and one recovery disk.
  EXPECT_EQ(P->SetDiskSelection(4, 1, 2), 0u);
  VOLUME_CREATE_PARAMS Params = {"R", CREATE_SIZE_MAX, 64, {}, RAID_LEVEL_QMV, 0, {}};
  // Slots 2 and 4 both have role 2, so there is no master and the query is refused.
  EXPECT_EQ(P->CreateVolume(&Params, 0xFF, 0, 1), 20u);
  EXPECT_EQ(P->CreateVolume(nullptr, 0xFF, 0, 1), 1u);
}

TEST(SimVolume, DeleteRemovesVolumeThenArray) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("raid1-two-volumes.scn");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->DeleteVolume(2), 3u);
  ASSERT_EQ(P->DeleteVolume(0), 0u);
  ASSERT_EQ(P->GetVolumeCount(), 1);
  EXPECT_EQ(SimTestName(SimTestVolume(P, 0)), "Data");  // indexes close up
  EXPECT_EQ(P->GetArrayCount(), 1);
  // A mirror member has the whole size of the deleted volume free again: 200 GB, or 419430400
  // blocks. Data still holds its own share.
  EXPECT_EQ(SimTestDisk(P, 2).FreeBlks, 200ull * 1024 * 2048);
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_1), 1);
  // Data has moved down to index 0, so the same index now deletes the other volume, and the array
  // goes with it.
  ASSERT_EQ(P->DeleteVolume(0), 0u);
  EXPECT_EQ(P->GetVolumeCount(), 0);
  EXPECT_EQ(P->GetArrayCount(), 0);
  RAID_DISK_INFO Disk = SimTestDisk(P, 2);
  EXPECT_EQ(Disk.Membership, 1u);
  EXPECT_EQ(Disk.MetadataFlags, 0);
  EXPECT_EQ(Disk.State, 0x458u);
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 0x3Fu);
}

// The two volumes are refused with different codes, and both are still there afterwards.
TEST(SimVolume, DeleteRefusals) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn", "[volume 1]\nflags = 0x2000\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->DeleteVolume(0), 30u);
  EXPECT_EQ(P->DeleteVolume(1), 29u);
  EXPECT_EQ(P->GetVolumeCount(), 2);
}

TEST(SimVolume, ResetDiskRemovesMetadata) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("raid1-two-volumes.scn", "[disk 0]\nmetadata = yes\n[disk 1]\nspare = yes\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->ResetDisk(4), 15u);  // nothing to remove
  EXPECT_EQ(P->ResetDisk(9), 2u);
  for (UINT8 S : {0, 1}) {
    // The flags must be nonzero before the reset, or finding zero afterwards would prove nothing.
    EXPECT_NE(SimTestDisk(P, S).MetadataFlags, 0) << int(S);
    ASSERT_EQ(P->ResetDisk(S), 0u);
    RAID_DISK_INFO Disk = SimTestDisk(P, S);
    EXPECT_EQ(Disk.MetadataFlags, 0) << int(S);
    EXPECT_EQ(Disk.State, 0x458u) << int(S);
  }
  // A mirror that loses a disk is degraded; the disk is free again.
  ASSERT_EQ(P->ResetDisk(3), 0u);
  RAID_DISK_INFO Disk = SimTestDisk(P, 3);
  EXPECT_EQ(Disk.Membership, 1u);
  EXPECT_EQ(Disk.MetadataFlags, 0);
  RAID_VOLUME_INFO System = SimTestVolume(P, 0);
  EXPECT_EQ(System.MapState, 2u);
  EXPECT_EQ(System.MemberDisks, 1);
  EXPECT_STREQ(P->GetCodeText(System.StateCode), "Degraded");
  EXPECT_EQ(SimTestArray(P, 0).State, 1u);
  // The array still exists with one member, but its changed state rules out new volumes.
  EXPECT_EQ(P->IsArrayUsable(0, RAID_LEVEL_1), 0);
  // The last member takes the array and its volumes with it.
  ASSERT_EQ(P->ResetDisk(2), 0u);
  EXPECT_EQ(P->GetVolumeCount(), 0);
  EXPECT_EQ(P->GetArrayCount(), 0);
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 0x3Fu);
}

// Disk 0 is still a member, so the stripe stays listed as failed instead of disappearing, as
// volumes do when the last member is reset.
TEST(SimVolume, ResetFailsVolumesWithoutRedundancy) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", "[volume 0]\nname = Fast\nlevel = raid0\ndisks = 0 1\n");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->ResetDisk(1), 0u);
  RAID_VOLUME_INFO Fast = SimTestVolume(P, 0);
  EXPECT_EQ(Fast.MapState, 3u);
  EXPECT_STREQ(P->GetCodeText(Fast.StateCode), "Failed");
  EXPECT_EQ(Fast.TotalBlocks, 1000215216ull * 2);  // the size it had
}

TEST(SimVolume, ResetOfAQuentaDriveEndsTheVolume) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("quenta.scn");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->ResetDisk(4), 0u);
  QUENTA_VOLUME_INFO Quenta = {};
  EXPECT_NE(P->GetQuentaVolumeInfo(&Quenta), 0u);
  // Only slot 4 was reset, yet disk 0 is free again because the volume they belonged to has ended.
  EXPECT_EQ(SimTestDisk(P, 0).Membership, 1u);
}

TEST(SimVolume, MarkSpare) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("raid1-two-volumes.scn", "[disk 5]\nsmart = triggered\n[disk 1]\nfailed = yes\n");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->MarkSpare(4), 0u);
  RAID_DISK_INFO Spare = SimTestDisk(P, 4);
  EXPECT_EQ(Spare.State, 0x559u);
  EXPECT_EQ(Spare.MetadataFlags, 1);
  EXPECT_STREQ(P->GetCodeText(Spare.StateCode), "Spare Disk");
  // Only slot 0 is left to choose: 1 has failed, 2 and 3 are members, 4 is now the spare and 5 has
  // its SMART warning triggered.
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 0x01u);
  EXPECT_EQ(P->MarkSpare(4), 21u);
  EXPECT_EQ(P->MarkSpare(2), 22u);  // a member
  EXPECT_EQ(P->MarkSpare(5), 18u);
  EXPECT_EQ(P->MarkSpare(1), 19u);
  EXPECT_EQ(P->MarkSpare(7), 2u);
  // The new load replaces the world, so P is assigned again inside the check. Features 0 and 1
  // alone do not offer spares, and the disk keeps its state.
  ASSERT_NE(P = SimTestLoad("default.scn", "[instance 0]\nfeatures = 0 1\n"), nullptr);
  EXPECT_EQ(P->MarkSpare(4), 8u);
  EXPECT_EQ(SimTestDisk(P, 4).State, 0x458u);
}

// Fields given in the scenario take precedence over derived ones. A reset has to drop them, or the
// disk would go on reporting the old flags and state text after its metadata was removed.
TEST(SimVolume, ChangedDiskDropsGivenFields) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", "[disk 4]\nmetadata_flags = 0x01\nstate_code = 0x106\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(SimTestDisk(P, 4).MetadataFlags, 1);
  ASSERT_EQ(P->ResetDisk(4), 0u);
  RAID_DISK_INFO Disk = SimTestDisk(P, 4);
  EXPECT_EQ(Disk.MetadataFlags, 0);
  EXPECT_STREQ(P->GetCodeText(Disk.StateCode), "Non-RAID Disk");
}

}  // namespace
