// Commits, the state written back, pinned operations and the call log.
#include "sim_test_support.h"

namespace {

// The state text doubles as scenario text. The test snapshots it after loading, after creating and
// after committing, then loads the committed text back to see what it really holds.
TEST(SimCommit, OnlyCommittedStateIsWritten) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  std::string Loaded = SimTestState();
  EXPECT_EQ(SimCommitCount(), 0u);
  ASSERT_EQ(SimTestCreate(P, "Mirror", RAID_LEVEL_1, {2, 3}), 0u);
  EXPECT_EQ(SimTestState(), Loaded);  // made, not committed
  EXPECT_EQ(P->CommitChanges(P), 0);
  EXPECT_EQ(SimCommitCount(), 1u);
  std::string Committed = SimTestState();
  EXPECT_NE(Committed, Loaded);
  EXPECT_NE(Committed.find("name = \"Mirror\""), std::string::npos);
  // A later change without a commit stays out, and a reload shows the
  // committed volume only.
  ASSERT_EQ(SimTestCreate(P, "Stripe", RAID_LEVEL_0, {4, 5}), 0u);
  EXPECT_EQ(SimTestState(), Committed);
  ASSERT_EQ(SimTestLoadError(Committed), "");
  // The reload went through SimTestLoadError, which hands back an error text and no protocol, so P
  // is fetched again before it is used.
  P = SimInstance(0);
  ASSERT_EQ(P->GetVolumeCount(), 1);
  RAID_VOLUME_INFO Mirror = SimTestVolume(P, 0);
  EXPECT_EQ(SimTestName(Mirror), "Mirror");
  // A two-disk mirror offers the blocks of one disk, not the sum of both.
  EXPECT_EQ(Mirror.TotalBlocks, 1953525168u);
  // Membership 1 is what a disk outside an array reports. The uncommitted Stripe had claimed disks
  // 4 and 5, so a leaked change would show here.
  EXPECT_EQ(SimTestDisk(P, 4).Membership, 1u);
  EXPECT_EQ(SimTestState(), Committed);
}

TEST(SimCommit, EveryChangeRoundTrips) {
  // The extra text is laid over the shipped scenario. It sets a free-block count and a pin that no
  // operation below produces, so their survival is checked along with the changes.
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("accelerated.scn", "[disk 3]\nfree_blocks = 7\n[instance 0]\npin GetDiskMask = result 3\n");
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->MarkSpare(1), 0u);
  ASSERT_EQ(SimTestCreate(P, "Scratch", RAID_LEVEL_SDR0, {4}, 10 * 1024), 0u);
  // This refusal has to come before ResetDisk(1). Once the spare mark is gone, the same pair of
  // drives is accepted two lines further down.
  ASSERT_EQ(P->Concatenate("0.1", "0.5", 0, 0), 12);  // a spare is no fast drive
  ASSERT_EQ(P->ResetDisk(1), 0u);
  ASSERT_EQ(P->Concatenate("0.1", "0.5", 4096, 0), 0);
  P->CommitChanges(P);
  std::string State = SimTestState();
  ASSERT_EQ(SimTestLoadError(State), "");
  EXPECT_EQ(SimTestState(), State);
  P = SimInstance(0);
  // Three is the accelerated pair of the scenario plus Scratch. The concatenated volume is not
  // part of this count and is read through GetQuentaVolumeInfo instead.
  EXPECT_EQ(P->GetVolumeCount(), 3);
  // The pinned 3 still answers, so pins travel with the written state.
  EXPECT_EQ(P->GetDiskMask(RAID_LEVEL_1, 1), 3u);
  QUENTA_VOLUME_INFO Quenta = {};
  EXPECT_EQ(P->GetQuentaVolumeInfo(&Quenta), 0u);
  EXPECT_EQ(SimTestDisk(P, 3).FreeBlks, 7u);
}

// A reset member leaves a degraded array behind; its volumes, a recovery
// volume without its recovery disk included, come back as they were.
TEST(SimCommit, DegradedVolumesRoundTrip) {
  for (const char* Name : {"recovery.scn", "raid1-two-volumes.scn"}) {
    SCOPED_TRACE(Name);
    RAID_CONFIG_PROTOCOL* P = SimTestLoad(Name);
    ASSERT_NE(P, nullptr);
    // In both scenarios disk 3 is one of the two members of array 0, so losing it leaves a single
    // member behind.
    ASSERT_EQ(P->ResetDisk(3), 0u);
    P->CommitChanges(P);
    std::string State = SimTestState();
    ASSERT_EQ(SimTestLoadError(State), "");
    EXPECT_EQ(SimTestState(), State);
    // These checks read the reloaded instance, not P from before, so they show that the degraded
    // marks were written out and read back rather than worked out once by ResetDisk.
    RAID_VOLUME_INFO Volume = SimTestVolume(SimInstance(0), 0);
    EXPECT_EQ(Volume.MapState, 2u);
    EXPECT_EQ(Volume.MemberDisks, 1);
    EXPECT_EQ(SimTestArray(SimInstance(0), 0).State, 1u);
  }
}

TEST(SimCommit, CommitHookAndInstances) {
  // The hook below captures nothing, so its counter has to be static. A static outlives the test
  // body, hence the explicit reset before use.
  static int Calls = 0;
  Calls = 0;
  SimSetCommitHook([] { Calls++; });
  // The hook is set before the load and still fires afterwards, so loading a scenario does not
  // clear it.
  ASSERT_NE(SimTestLoad("two-instances.scn"), nullptr);
  RAID_CONFIG_PROTOCOL* Sata = SimInstance(1);
  ASSERT_EQ(SimTestCreate(Sata, "Mirror", RAID_LEVEL_1, {2, 3}), 0u);
  // Committing the other instance keeps this one's change out.
  SimInstance(0)->CommitChanges(SimInstance(0));
  EXPECT_EQ(Calls, 1);
  // The state text covers both instances, but the Mirror made on instance 1 stays out until that
  // instance commits.
  EXPECT_EQ(SimTestState().find("Mirror"), std::string::npos);
  Sata->CommitChanges(Sata);
  EXPECT_EQ(Calls, 2);
  // The commit count is shared: one commit on each instance gives 2.
  EXPECT_EQ(SimCommitCount(), 2u);
  EXPECT_NE(SimTestState().find("Mirror"), std::string::npos);
  // Since the hook survives a load, leaving it set would let commits of later tests run it.
  SimSetCommitHook(nullptr);
}

TEST(SimCommit, StateThatDoesNotFit) {
  ASSERT_NE(SimTestLoad("default.scn"), nullptr);
  char Small[64];
  // Too small a buffer gives 0 rather than a cut-off text. The null buffer below also gives 0, so
  // the return value cannot be used to ask for the needed size.
  EXPECT_EQ(SimWriteState(Small, sizeof(Small)), 0u);
  EXPECT_EQ(SimWriteState(nullptr, 0), 0u);
}

TEST(SimPin, ResultAnswersWithoutTheModel) {
  RAID_CONFIG_PROTOCOL* P =
      SimTestLoad("raid1-two-volumes.scn",
                  "[instance 0]\npin GetVolumeCount = result 9\npin DeleteVolume = result 5\n"
                  "pin GetDiskInfo = result 0\npin GetStatusText = result null\npin GetCodeText = text \"Odd\"\n"
                  "pin GetVersionTable = result null\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetVolumeCount(), 9);
  EXPECT_EQ(P->DeleteVolume(0), 5u);
  // The scenario has volumes 0 and 1. Index 9 gets the same 5 as index 0, which shows that the
  // argument is not looked at.
  EXPECT_EQ(P->DeleteVolume(9), 5u);
  RAID_DISK_INFO Untouched;
  // A recognisable fill shows whether the call wrote to the record. Zeroes could not be told from
  // a record that was filled with zeroes.
  memset(&Untouched, 0xAB, sizeof(Untouched));
  EXPECT_EQ(P->GetDiskInfo(2, &Untouched), 0u);
  EXPECT_EQ(Untouched.State, 0xABABABABu);  // no record filled
  EXPECT_EQ(P->GetStatusText(3), nullptr);
  EXPECT_STREQ(P->GetCodeText(0x200), "Odd");
  EXPECT_EQ(P->GetVersionTable(P), nullptr);
  // The model itself did not change.
  RAID_VOLUME_INFO System = {};
  // GetVolumeInfo is not pinned and reads the model. Had DeleteVolume(0) taken effect, one volume
  // would be left and index 1 would fail.
  EXPECT_EQ(P->GetVolumeInfo(1, &System), 0u);
  P->CommitChanges(P);
  EXPECT_NE(SimTestState().find("name = \"System\""), std::string::npos);
}

// Unlike a result pin, a status pin lets the operation work and fill its outputs, then replaces
// the return value and drops the change.
TEST(SimPin, StatusRunsTheModelButKeepsNothing) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad(
      "quenta.scn", "[instance 0]\npin GetDiskInfo = status 7\npin CreateVolume = status 13\npin Deconcatenate = status 3\n");
  ASSERT_NE(P, nullptr);
  RAID_DISK_INFO Disk = {};
  EXPECT_EQ(P->GetDiskInfo(2, &Disk), 7u);
  EXPECT_EQ(Disk.TotalBlks, 1953525168u);  // filled all the same
  // CreateVolume with array 0xFF builds from the marked disks, so the marks come first.
  // SetDiskSelection is not pinned and really keeps them.
  for (UINT8 S : {2, 3}) {
    ASSERT_EQ(P->SetDiskSelection(S, 1, 0), 0u);
  }
  VOLUME_CREATE_PARAMS Params = {"Mirror", CREATE_SIZE_MAX, 64, {}, RAID_LEVEL_1, 0, {}};
  // The third argument tells asking (0) from creating (1). Both answer with the pinned 13.
  EXPECT_EQ(P->CreateVolume(&Params, 0xFF, 0, 1), 13u);
  // A megabyte is 2048 blocks, so 1953525168 blocks round down to 953869 MB.
  EXPECT_EQ(Params.SizeMB, 1953525168u / 2048);  // the query still wrote the size
  EXPECT_EQ(P->CreateVolume(&Params, 0xFF, 1, 1), 13u);
  EXPECT_EQ(P->GetVolumeCount(), 0);
  int Reports = 0;
  // The lambda captures nothing and gets at the counter through the Context pointer, which the
  // operation hands back with each report.
  DECONCAT_PROGRESS Progress = {[](VOID* Context, UINT32) EFIAPI { (*static_cast<int*>(Context))++; }, &Reports};
  EXPECT_EQ(P->Deconcatenate(1, &Progress), 3);
  // Seven reports show that the model ran the operation, although it answers 3 and the volume
  // stays.
  EXPECT_EQ(Reports, 7);
  QUENTA_VOLUME_INFO Quenta = {};
  EXPECT_EQ(P->GetQuentaVolumeInfo(&Quenta), 0u);  // still there
}

TEST(SimPin, EmptySlotsAreNull) {
  ASSERT_NE(SimTestLoad("two-instances.scn", "[instance 1]\npin GetStatusText = empty\npin CommitChanges = empty\n"),
            nullptr);
  RAID_CONFIG_PROTOCOL* Other = SimInstance(0);
  RAID_CONFIG_PROTOCOL* Sata = SimInstance(1);
  // An empty pin clears the function pointer itself, so the slot is compared and not called.
  EXPECT_EQ(Sata->GetStatusText, nullptr);
  EXPECT_EQ(Sata->CommitChanges, nullptr);
  EXPECT_NE(Sata->GetCodeText, nullptr);
  EXPECT_NE(Other->GetStatusText, nullptr);
  EXPECT_STREQ(Other->GetStatusText(0), "Success");
  // The pin goes back out with the state.
  std::string State = SimTestState();
  EXPECT_NE(State.find("pin GetStatusText = empty\n"), std::string::npos);
  ASSERT_EQ(SimTestLoadError(State), "");
  EXPECT_EQ(SimInstance(1)->GetStatusText, nullptr);
}

TEST(SimCallLog, EveryCallInOrder) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(SimCallCount(), 0u);
  RAID_DISK_INFO Disk;
  P->GetDiskCount();
  P->GetDiskInfo(3, &Disk);
  P->SetDiskSelection(3, 0, 0);
  P->SetDiskSelection(3, 1, 0);
  P->GetDiskMask(RAID_LEVEL_5, 1);
  P->CommitChanges(P);
  ASSERT_EQ(SimCallCount(), 6u);
  struct {
    const char* Name;
    UINT64 Args[2];
    UINT64 Result;
    BOOLEAN Changing;
  } const Expected[] = {
      {"GetDiskCount", {0, 0}, 6, 0},
      {"GetDiskInfo", {3, reinterpret_cast<UINTN>(&Disk)}, 0, 0},
      {"SetDiskSelection", {3, 0}, 0, 0},
      {"SetDiskSelection", {3, 1}, 0, 1},
      {"GetDiskMask", {RAID_LEVEL_5, 1}, 0x3F, 0},
      {"CommitChanges", {reinterpret_cast<UINTN>(P), 0}, 0, 1},
  };
  for (UINT32 I = 0; I < 6; I++) {
    const SIM_CALL* Call = SimCallAt(I);
    ASSERT_NE(Call, nullptr);
    EXPECT_STREQ(RaidSlotName(Call->Slot), Expected[I].Name) << I;
    EXPECT_EQ(Call->Instance, 0);
    EXPECT_EQ(Call->Args[0], Expected[I].Args[0]) << I;
    EXPECT_EQ(Call->Args[1], Expected[I].Args[1]) << I;
    EXPECT_EQ(Call->Result, Expected[I].Result) << I;
    EXPECT_EQ(SimIsChangingCall(Call), Expected[I].Changing) << I;
  }
  EXPECT_EQ(SimCallAt(6), nullptr);
  SimResetCallLog();
  EXPECT_EQ(SimCallCount(), 0u);
}

struct SIM_CHANGING_CASE {
  const char* Slot;
  // Arguments by position. A shorter list in the table is filled up with zeroes.
  UINT64 Args[4];
  BOOLEAN Changing;
};

// For two operations the arguments decide: CreateVolume changes when its third argument is 1,
// SetDiskSelection when its second is 1. The other rows have one answer per slot.
const SIM_CHANGING_CASE kChangingCases[] = {
    {"CreateVolume", {0, 0xFF, 0, 1}, 0},     {"CreateVolume", {0, 0xFF, 1, 1}, 1},
    {"SetDiskSelection", {2, 0, 0}, 0},        {"SetDiskSelection", {2, 1, 2}, 1},
    {"DeleteVolume", {0}, 1},                  {"ResetDisk", {0}, 1},
    {"MarkSpare", {0}, 1},                     {"AccelerateVolume", {0, 0, 5}, 1},
    {"RemoveAcceleration", {0, 0}, 1},         {"PrepareCacheSync", {1}, 1},
    {"SyncCacheBlocks", {512}, 1},             {"FinishCacheSync", {0}, 1},
    {"Concatenate", {0, 0, 0, 0}, 1},          {"Deconcatenate", {1, 0}, 1},
    {"EnableRecoveryDisk", {0, 3}, 1},         {"CommitChanges", {0}, 1},
    {"GetVolumeInfo", {0, 0}, 0},              {"IsRecoveryActionValid", {0, 3}, 0},
    {"GetCacheSyncLength", {0}, 0},            {"IsHibernated", {0}, 0},
};

TEST(SimCallLog, ChangingCalls) {
  for (const SIM_CHANGING_CASE& Case : kChangingCases) {
    SIM_CALL Call = {};
    while (Call.Slot < RAID_PROTOCOL_SLOTS && std::string(RaidSlotName(Call.Slot)) != Case.Slot) {
      Call.Slot++;
    }
    ASSERT_LT(Call.Slot, RAID_PROTOCOL_SLOTS) << Case.Slot;
    memcpy(Call.Args, Case.Args, sizeof(Call.Args));
    EXPECT_EQ(SimIsChangingCall(&Call), Case.Changing) << Case.Slot << " " << Case.Args[1];
  }
}

TEST(SimCallLog, SlotNames) {
  EXPECT_STREQ(RaidSlotName(2), "GetArrayCount");
  EXPECT_STREQ(RaidSlotName(RAID_SLOT_OF(CreateVolume)), "CreateVolume");
  EXPECT_STREQ(RaidSlotName(RAID_SLOT_OF(GetQuentaVolumeInfo)), "GetQuentaVolumeInfo");
  EXPECT_STREQ(RaidSlotName(RAID_SLOT_OF(CheckDiskCount)), "CheckDiskCount");
  EXPECT_STREQ(RaidSlotName(54), "Unknown");
}

}  // namespace
