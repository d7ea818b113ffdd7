// Cache acceleration, its synchronization, recovery volumes and the Quenta
// volume change the model as the commands rely on.
#include <vector>

#include "sim_test_support.h"

namespace {

// A mirror on the hard disks to accelerate; on the SSDs a 64 GB cache
// volume and a small one; a stripe on the other hard disks.
const char kAccelWorld[] =
    "[volume 0]\nname = Data\nlevel = raid1\ndisks = 2 3\n"
    "[volume 1]\nname = Cache\nlevel = sdr0\ndisks = 0\nsize = 64GB\n"
    "[volume 2]\nname = Tiny\nlevel = sdr0\ndisks = 1\nsize = 8GB\n"
    "[volume 3]\nname = Spin\nlevel = raid0\ndisks = 4 5\nsize = 100GB\n";

// Extra is appended to kAccelWorld, so a section repeated there changes keys of the volume or
// instance already described. Volume and Cache are names, not indexes, and Status is what
// AccelerateVolume must return.
struct SIM_ACCEL_CASE {
  const char* Why;
  const char* Extra;
  const char* Volume;
  const char* Cache;
  UINT8 Mode;
  UINT32 Status;
};

// Some rows also fix which check wins. Cache as its own cache gives 25, although a volume on SSDs
// only would give 26. In the last two rows Spin is the volume already accelerated, by Cache:
// asking for Tiny then gives 23 rather than the 27 its size would earn, and asking for Cache gives
// 24. The lower-case "data" shows that names are matched by case.
const SIM_ACCEL_CASE kAccelCases[] = {
    {"enhanced", "", "Data", "Cache", 3, 0},
    {"maximized", "", "Data", "Cache", 5, 0},
    {"bad mode", "", "Data", "Cache", 4, 1},
    {"no such volume", "", "data", "Cache", 5, 14},
    {"no such cache", "", "Data", "Cash", 5, 14},
    {"cache on hard disks", "", "Data", "Spin", 5, 25},
    {"cache is the volume", "", "Cache", "Cache", 5, 25},
    {"cache failed", "[volume 1]\nmap_state = 3\n", "Data", "Cache", 5, 25},
    {"volume on SSDs only", "", "Tiny", "Cache", 5, 26},
    {"volume locked", "[volume 0]\nflags = 0x2000\n", "Data", "Cache", 5, 26},
    {"cache too small", "", "Data", "Tiny", 5, 27},
    {"no acceleration feature", "[instance 0]\nfeatures = 0 1\n", "Data", "Cache", 5, 8},
    {"already accelerated", "[volume 3]\ncache_volume = 1\n", "Data", "Tiny", 5, 23},
    {"cache already in use", "[volume 3]\ncache_volume = 1\n", "Data", "Cache", 5, 24},
};

// Each row loads a new model, so an acceleration made by one row cannot turn the next into an
// "already accelerated" case.
TEST(SimAccel, AccelerateStatuses) {
  for (const SIM_ACCEL_CASE& Case : kAccelCases) {
    SCOPED_TRACE(Case.Why);
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", std::string(kAccelWorld) + Case.Extra);
    ASSERT_NE(P, nullptr);
    std::string Before = SimTestState();
    RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
    UINT8 WasAccelerated = P->IsVolumeAccelerated(&Data);
    EXPECT_EQ(P->AccelerateVolume(Case.Volume, Case.Cache, Case.Mode), Case.Status);
    Data = SimTestVolume(P, 0);
    if (Case.Status == 0) {
      EXPECT_EQ(P->IsVolumeAccelerated(&Data), 1);
      // Mode 3 is reported as code 0x401 and mode 5 as 0x402; 0x400 is what a volume without
      // acceleration shows after a removal.
      EXPECT_EQ(Data.CacheModeCode, Case.Mode == 3 ? 0x401u : 0x402u);
      EXPECT_EQ(Data.CacheDirty, 0);
      RAID_VOLUME_INFO Cache = SimTestVolume(P, 1);
      EXPECT_EQ(P->IsHiddenVolume(&Cache), 1);
    } else {
      EXPECT_EQ(P->IsVolumeAccelerated(&Data), WasAccelerated);
    }
    // The commit is made after refused calls too, so that a half-made change left pending by a
    // failure would show up as a different state.
    P->CommitChanges(P);
    // Both sides are truth values: the state must change for status 0 and stay the same for every
    // other status.
    EXPECT_EQ(SimTestState() == Before, Case.Status != 0);
  }
}

TEST(SimAccel, RemoveAccelerationOfASingleDiskCache) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn");
  ASSERT_NE(P, nullptr);
  // Named through the cache volume's record: the pair is found either way.
  RAID_VOLUME_INFO Cache = SimTestVolume(P, 1);
  // This output tells the caller whether the cache volume was deleted along with the pairing, in
  // which case volume indexes read earlier no longer hold.
  UINT8 Removed = 0;
  ASSERT_EQ(P->RemoveAcceleration(&Cache.AccelRef, &Removed), 0u);
  EXPECT_EQ(Removed, 1);  // the single-disk cache volume went with it
  ASSERT_EQ(P->GetVolumeCount(), 1);
  RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
  EXPECT_EQ(P->IsVolumeAccelerated(&Data), 0);
  EXPECT_EQ(Data.CacheModeCode, 0x400u);
  EXPECT_EQ(Data.CacheDirty, 0);
  EXPECT_EQ(SimTestDisk(P, 0).Membership, 1u);
  // The pair is gone, so even the reference from a freshly read record gives 31, while a null
  // reference is refused with 1.
  EXPECT_EQ(P->RemoveAcceleration(&Data.AccelRef, &Removed), 31u);
  EXPECT_EQ(P->RemoveAcceleration(nullptr, &Removed), 1u);
}

TEST(SimAccel, RemoveAccelerationKeepsOtherCacheVolumes) {
  // The added section turns the cache into a stripe over two disks. That is the one difference
  // from the test above, and it decides whether the volume is deleted or kept.
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn", "[volume 1]\nlevel = raid0\ndisks = 0 1\n");
  ASSERT_NE(P, nullptr);
  RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
  UINT8 Removed = 0;
  ASSERT_EQ(P->RemoveAcceleration(&Data.AccelRef, &Removed), 0u);
  EXPECT_EQ(Removed, 0);
  ASSERT_EQ(P->GetVolumeCount(), 2);
  // The kept volume becomes an ordinary one: it is visible again, has no acceleration, and its SSD
  // no longer counts as a cache disk.
  RAID_VOLUME_INFO Cache = SimTestVolume(P, 1);
  EXPECT_EQ(P->IsHiddenVolume(&Cache), 0);
  EXPECT_EQ(P->IsVolumeAccelerated(&Cache), 0);
  RAID_DISK_INFO Ssd = SimTestDisk(P, 0);
  EXPECT_EQ(P->IsCacheDisk(&Ssd), 0);
}

// The calls have a fixed order: prepare, ask for the length, write the blocks step by step, then
// finish. A step before the preparation gives 31.
TEST(SimAccel, SynchronizationCleansTheCache) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->SyncCacheBlocks(0), 31);  // not started
  ASSERT_EQ(P->PrepareCacheSync(1), 0u);
  UINT32 Length = P->GetCacheSyncLength(P);
  ASSERT_EQ(Length, 4096u);
  // A length of 4096 in steps of 512 makes eight calls, at offsets 0 to 3584.
  for (UINT32 Offset = 0; Offset < Length; Offset += 512) {
    EXPECT_EQ(P->SyncCacheBlocks(Offset), 0) << Offset;
  }
  // Writing all the blocks does not clear the flag; FinishCacheSync does. The record is a copy, so
  // it has to be read again after the finish to see the change.
  RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
  EXPECT_EQ(Data.CacheDirty, 1);
  P->FinishCacheSync(&Data.AccelRef);
  Data = SimTestVolume(P, 0);
  EXPECT_EQ(Data.CacheDirty, 0);
  EXPECT_STREQ(P->GetCodeText(Data.CacheDetailCode), "Clean");
  EXPECT_EQ(SimTestVolume(P, 1).CacheDirty, 0);
  EXPECT_TRUE(P->IsVolumeAccelerated(&Data));
}

// The scenario makes the step at offset 1024 fail. The step at 1536 still succeeds, yet finishing
// must not mark the cache clean, since that would give up data that was not written back.
TEST(SimAccel, FailedStepKeepsTheCacheDirty) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn", "[instance 0]\ncache_sync_fail = 1024\n");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->PrepareCacheSync(1), 0u);
  EXPECT_EQ(P->SyncCacheBlocks(512), 0);
  EXPECT_EQ(P->SyncCacheBlocks(1024), 1);
  EXPECT_EQ(P->SyncCacheBlocks(1536), 0);
  RAID_VOLUME_INFO Data = SimTestVolume(P, 0);
  P->FinishCacheSync(&Data.AccelRef);
  EXPECT_EQ(SimTestVolume(P, 0).CacheDirty, 1);
}

// Without an accelerated volume there is nothing to write, so the length is 0 and the preparation
// is refused with 31. With a dirty cache the length is 4096 even before any preparation.
TEST(SimAccel, SyncLengthFollowsTheDirtyState) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", kAccelWorld);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetCacheSyncLength(P), 0u);
  EXPECT_EQ(P->PrepareCacheSync(1), 31u);
  ASSERT_NE(P = SimTestLoad("default.scn", std::string(kAccelWorld) + "[volume 0]\ncache_volume = 1\ndirty = yes\n"),
            nullptr);
  EXPECT_EQ(P->GetCacheSyncLength(P), 4096u);
}

// Action 3 selects the master disk and action 2 the recovery disk. IsRecoveryActionValid answers 1
// or 0, and EnableRecoveryDisk returns 20 for an action that is not valid at that moment.
TEST(SimAccel, RecoveryVolumeActions) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("recovery.scn");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->IsRecoveryActionValid(0, 1), 0);
  EXPECT_EQ(P->IsRecoveryActionValid(1, 3), 0);
  ASSERT_EQ(P->IsRecoveryActionValid(0, 3), 1);
  ASSERT_EQ(P->EnableRecoveryDisk(0, 3), 0u);
  EXPECT_STREQ(P->GetCodeText(SimTestVolume(P, 0).StateCode), "Master Disk Only");
  EXPECT_EQ(P->IsRecoveryActionValid(0, 3), 0);  // already so
  EXPECT_EQ(P->EnableRecoveryDisk(0, 3), 20u);
  // The switch to the recovery disk has to come before the reset below. While the master disk is
  // selected, action 3 is refused anyway, and the later check would not show that the missing disk
  // is the reason.
  ASSERT_EQ(P->EnableRecoveryDisk(0, 2), 0u);
  EXPECT_STREQ(P->GetCodeText(SimTestVolume(P, 0).StateCode), "Recovery Disk Only");
  // Without its master disk the volume cannot switch to it.
  ASSERT_EQ(P->ResetDisk(2), 0u);
  EXPECT_EQ(P->IsRecoveryActionValid(0, 3), 0);
  // Not a recovery volume.
  ASSERT_NE(P = SimTestLoad("raid1-two-volumes.scn"), nullptr);
  EXPECT_EQ(P->IsRecoveryActionValid(0, 3), 0);
  EXPECT_EQ(P->EnableRecoveryDisk(0, 2), 20u);
}

// Fast and Slow are device ids as typed, with or without the major number: "1" finds the same disk
// as "0.1". Start is the first block to use on the slow disk.
struct SIM_CONCAT_CASE {
  const char* Why;
  const char* Extra;
  const char* Fast;
  const char* Slow;
  UINT32 Start;
  INT16 Status;
};

// The start rows test the exact limit. The fast disk has 1000215216 blocks and the slow one
// 3907029168, so a start of 2906813952 leaves just as many blocks as the fast disk has and is
// accepted. One block further leaves 1000215215 and gives 10.
const SIM_CONCAT_CASE kConcatCases[] = {
    {"fast SSD and slow disk", "", "0.0", "0.4", 2048, 0},
    {"ids without major", "", "1", "5", 0, 0},
    {"fast not found", "", "0.9", "0.4", 0, 7},
    {"fast not an id", "", "zero", "0.4", 0, 7},
    {"slow not found", "", "0.0", "1.4", 0, 8},
    {"fast is a hard disk", "", "0.2", "0.4", 0, 12},
    {"fast is in an array", "[volume 0]\nname = V\nlevel = raid1\ndisks = 0 1\n", "0.0", "0.4", 0, 12},
    {"fast larger than slow", "[disk 4]\nblocks = 1000\n", "0.0", "0.4", 0, 5},
    {"fast too small", "[disk 0]\nblocks = 1000\n", "0.0", "0.4", 0, 6},
    {"start leaves too little", "", "0.0", "0.4", 3907029168u - 1000215216u + 1, 10},
    {"start leaves just enough", "", "0.0", "0.4", 3907029168u - 1000215216u, 0},
    {"one disk twice", "", "0.0", "0.0", 0, 14},
    {"slow is a spare", "[disk 4]\nspare = yes\n", "0.0", "0.4", 0, 14},
    {"a Quenta volume already", "[quenta]\nfast = 1\nslow = 5\n", "0.0", "0.4", 0, 14},
    {"no acceleration feature", "[instance 0]\nfeatures = 0 1\n", "0.0", "0.4", 0, 13},
};

TEST(SimQuenta, ConcatenateStatuses) {
  for (const SIM_CONCAT_CASE& Case : kConcatCases) {
    SCOPED_TRACE(Case.Why);
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", Case.Extra);
    ASSERT_NE(P, nullptr);
    QUENTA_VOLUME_INFO Before = {};
    // GetQuentaVolumeInfo returns 0 when there is a volume. Keeping the earlier answer lets one
    // check serve all failing rows, including the one that starts with a Quenta volume.
    UINT32 HadOne = P->GetQuentaVolumeInfo(&Before);
    EXPECT_EQ(P->Concatenate(Case.Fast, Case.Slow, Case.Start, 0), Case.Status);
    QUENTA_VOLUME_INFO After = {};
    UINT32 HasOne = P->GetQuentaVolumeInfo(&After);
    if (Case.Status == 0) {
      ASSERT_EQ(HasOne, 0u);
      EXPECT_STREQ(After.Name, "Quenta Volume");
      EXPECT_EQ(After.MigrationType, 1u);
      // The size is the sum of both whole disks, whatever the start block: 1000215216 + 3907029168
      // = 4907244384. The first character of Fast picks the pair, disks 1 and 5 for "1" and disks
      // 0 and 4 otherwise.
      EXPECT_EQ(After.TotalBlocks, SimTestDisk(P, Case.Fast[0] == '1' ? 1 : 0).TotalBlks +
                                       SimTestDisk(P, Case.Fast[0] == '1' ? 5 : 4).TotalBlks);
    } else {
      EXPECT_EQ(HasOne, HadOne);
    }
  }
}

struct SIM_PROGRESS_LOG {
  std::vector<UINT32> Percents;
};

// The model hands back the context pointer unchanged, so the log must outlive the Deconcatenate
// call. The order of the calls is kept as well as their values.
VOID EFIAPI SimTestProgress(VOID* Context, UINT32 Percent) {
  static_cast<SIM_PROGRESS_LOG*>(Context)->Percents.push_back(Percent);
}

// Calls lists every value the callback must receive, in order, and Kept is compared with whether
// the volume can still be read afterwards.
struct SIM_SEPARATION_CASE {
  const char* Why;
  const char* Extra;
  UINT8 Safe;
  INT16 Status;
  std::vector<UINT32> Calls;
  BOOLEAN Kept;  // the Quenta volume is still there
};

// A failure is reported as 0xFFFFFFFF in place of a percentage and ends the calls, so the 80 after
// "fail" does not arrive and the volume stays. Lost data is different: the separation runs to 100
// and the volume is gone, but the safe mode returns 15 where the unsafe one returns 0.
const SIM_SEPARATION_CASE kSeparationCases[] = {
    {"safe", "", 1, 0, {0, 10, 25, 50, 75, 90, 100}, 0},
    {"unsafe", "", 0, 0, {0, 10, 25, 50, 75, 90, 100}, 0},
    {"failure midway", "[instance 0]\nseparation_progress = 0 40 fail 80\n", 1, 14, {0, 40, 0xFFFFFFFF}, 1},
    {"failure first", "[instance 0]\nseparation_progress = fail\n", 1, 14, {0xFFFFFFFF}, 1},
    {"data lost when safe", "[instance 0]\nseparation_data = lost\n", 1, 15, {0, 10, 25, 50, 75, 90, 100}, 0},
    {"data lost does not matter unsafe", "[instance 0]\nseparation_data = lost\n", 0, 0,
     {0, 10, 25, 50, 75, 90, 100}, 0},
    {"no progress at all", "[instance 0]\nseparation_progress =\n", 1, 0, {}, 0},
    {"no volume", "[quenta]\npresent = no\n", 1, 9, {}, 0},
};

TEST(SimQuenta, SeparationReportsProgress) {
  for (const SIM_SEPARATION_CASE& Case : kSeparationCases) {
    SCOPED_TRACE(Case.Why);
    RAID_CONFIG_PROTOCOL* P = SimTestLoad("quenta.scn", Case.Extra);
    ASSERT_NE(P, nullptr);
    SIM_PROGRESS_LOG Log;
    DECONCAT_PROGRESS Progress = {SimTestProgress, &Log};
    EXPECT_EQ(P->Deconcatenate(Case.Safe, &Progress), Case.Status);
    EXPECT_EQ(Log.Percents, Case.Calls);
    QUENTA_VOLUME_INFO Quenta = {};
    EXPECT_EQ(P->GetQuentaVolumeInfo(&Quenta) == 0, Case.Kept);
    if (!Case.Kept) {
      // Once the volume is gone both of its disks must be released, also when the safe mode
      // reported lost data. The row without a volume passes here too, as its disks belong to none.
      EXPECT_EQ(SimTestDisk(P, 0).Membership, 1u);
      EXPECT_EQ(SimTestDisk(P, 4).Membership, 1u);
    }
  }
}

}  // namespace
