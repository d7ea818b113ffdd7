// The cache synchronisation loop over lengths the simulated controller's call
// log cannot follow: a length whose offsets times 100 no longer fit 32 bits,
// and the largest lengths, whose last offsets lie within one step of 4 GiB.
// A small fake driver counts the steps itself, so every one of the millions
// of calls is checked, and the run must end.
#include <gtest/gtest.h>

#include <string>

#include "cmdline_fake_firmware.h"

namespace {

// What the fake driver was asked, reset by every test.
struct SYNC_DRIVER {
  UINT32 Length;
  UINT64 Steps;
  UINT64 OffsetsOutOfOrder;  // steps whose offset is not the previous one + 512
  UINT32 LastOffset;
  UINT32 FailingOffset;  // SyncCacheBlocks fails here; 0xFFFFFFFF: never
  unsigned Finishes;
  unsigned Commits;
};
SYNC_DRIVER gSync;

struct SYNC_INSTANCE {
  RAID_CONFIG_PROTOCOL Protocol;
  RAID_VERSION_TABLE Table;
};
SYNC_INSTANCE gSyncInstance;

const RAID_VERSION_TABLE* EFIAPI SyncGetVersionTable(RAID_CONFIG_PROTOCOL*) { return &gSyncInstance.Table; }
UINT8 EFIAPI SyncCountOne() { return 1; }
UINT8 EFIAPI SyncCountNone() { return 0; }
UINT8 EFIAPI SyncFeature(UINT32) { return 1; }
UINT32 EFIAPI SyncVolumeInfo(UINT8, RAID_VOLUME_INFO* Info) {
  *Info = RAID_VOLUME_INFO{};
  Info->Name[0] = 'D';
  Info->CacheDirty = 1;
  return 0;
}
UINT8 EFIAPI SyncAccelerated(const RAID_VOLUME_INFO*) { return 1; }
UINT32 EFIAPI SyncPrepare(UINT8) { return 0; }
UINT32 EFIAPI SyncLength(RAID_CONFIG_PROTOCOL*) { return gSync.Length; }
UINT16 EFIAPI SyncStep(UINT32 Offset) {
  UINT32 Expected = gSync.Steps == 0 ? 0 : gSync.LastOffset + 512;
  if (Offset != Expected) {
    gSync.OffsetsOutOfOrder++;
  }
  gSync.Steps++;
  gSync.LastOffset = Offset;
  return Offset == gSync.FailingOffset ? 1 : 0;
}
VOID EFIAPI SyncFinish(UINT8*) { gSync.Finishes++; }
UINT8 EFIAPI SyncCommit(RAID_CONFIG_PROTOCOL*) {
  gSync.Commits++;
  return 0;
}

void InstallSyncDriver(CMDLINE_FAKE_FIRMWARE& Fake, UINT32 Length, UINT32 FailingOffset) {
  gSync = SYNC_DRIVER{};
  gSync.Length = Length;
  gSync.FailingOffset = FailingOffset;
  gSyncInstance = SYNC_INSTANCE{};
  RAID_CONFIG_PROTOCOL& P = gSyncInstance.Protocol;
  P.ProtocolVersion = 25;
  P.InterfaceSize = 432;
  P.Name = "SATA";
  P.GetVersionTable = SyncGetVersionTable;
  P.GetPresentDiskCount = SyncCountOne;
  P.GetDiskCount = SyncCountOne;
  P.GetArrayCount = SyncCountNone;
  P.GetVolumeCount = SyncCountOne;
  P.IsFeatureSupported = SyncFeature;
  P.GetVolumeInfo = SyncVolumeInfo;
  P.IsVolumeAccelerated = SyncAccelerated;
  P.PrepareCacheSync = SyncPrepare;
  P.GetCacheSyncLength = SyncLength;
  P.SyncCacheBlocks = SyncStep;
  P.FinishCacheSync = SyncFinish;
  P.CommitChanges = SyncCommit;
  gSyncInstance.Table.Entry[VERSION_ENTRY_MAJOR] = 15;
  gSyncInstance.Table.Entry[VERSION_ENTRY_MINOR] = 8;
  Fake.AddInstance(&P);
}

const std::string kRestartNotice =
    " \nYou MUST restart your system for your changes to take effect.                                       \n"
    "Any drives you have created or changed must be formatted\nAFTER you restart.\n\n";

// Every percentage from 0 to 99 once, in order, each line rewritten in place.
std::string EveryPercent() {
  std::string Lines;
  for (int Percent = 0; Percent < 100; Percent++) {
    Lines += "Synchronization " + std::to_string(Percent) + "% Complete\r";
  }
  return Lines;
}

struct LENGTH_CASE {
  const char* Name;
  UINT32 Length;
  UINT64 Steps;
  UINT32 LastOffset;
};

// 50,000,000: from offset 42,949,632 on, offset x 100 passes 2^32; a 32-bit
// product would wrap and print low percentages again. 0xFFFFFFFF and
// 0xFFFFFE01: the last offset is 0xFFFFFE00, and one more step passes 4 GiB,
// which a 32-bit offset would wrap to 0 and loop for ever.
const LENGTH_CASE kLengthCases[] = {
    {"PercentProductPast32Bits", 50000000u, 97657u, 49999872u},
    {"LargestLength", 0xFFFFFFFFu, 8388608u, 0xFFFFFE00u},
    {"LastStepJustBelowTheEnd", 0xFFFFFE01u, 8388608u, 0xFFFFFE00u},
};

class SyncLengthTest : public testing::TestWithParam<LENGTH_CASE> {};

TEST_P(SyncLengthTest, EveryStepOnceAndEveryPercentOnce) {
  const LENGTH_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  InstallSyncDriver(Fake, Case.Length, /*FailingOffset*/ 0xFFFFFFFFu);
  CMDLINE_ARGS Args({"/SD", "/Y"});

  EXPECT_EQ(ToolMain(Args.Count(), Args.Argv()), 0);

  EXPECT_EQ(gSync.Steps, Case.Steps);
  EXPECT_EQ(gSync.LastOffset, Case.LastOffset);
  EXPECT_EQ(gSync.OffsetsOutOfOrder, 0u);
  EXPECT_EQ(gSync.Finishes, 1u);
  EXPECT_EQ(gSync.Commits, 1u);
  EXPECT_EQ(ShowLineEnds(Fake.Output),
            ShowLineEnds(WithCrLf(EveryPercent() + "\nSynchronization completed successfully.\n" + kRestartNotice)));
  EXPECT_TRUE(Fake.AllOpensClosed());
  EXPECT_TRUE(Fake.Pool.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncLengthTest, testing::ValuesIn(kLengthCases),
                         [](const testing::TestParamInfo<LENGTH_CASE>& Info) { return Info.param.Name; });

// A step that fails in the last 512 of the 4 GiB range still lets the loop
// end; the run fails and nothing is finished or committed.
TEST(SyncLength, FailedLastStepNearTheEnd) {
  CMDLINE_FAKE_FIRMWARE Fake;
  InstallSyncDriver(Fake, 0xFFFFFFFFu, /*FailingOffset*/ 0xFFFFFE00u);
  CMDLINE_ARGS Args({"/SD", "/Q"});

  EXPECT_EQ(ToolMain(Args.Count(), Args.Argv()), 1);

  EXPECT_EQ(gSync.Steps, 8388608u);
  EXPECT_EQ(gSync.Finishes, 0u);
  EXPECT_EQ(gSync.Commits, 0u);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf("WARNING: Synchronization completed with errors.\n")));
  EXPECT_TRUE(Fake.Pool.empty());
}

}  // namespace
