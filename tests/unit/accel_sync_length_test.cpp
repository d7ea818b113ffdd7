// The cache synchronisation loop over lengths the simulated controller's call
// log cannot follow: a length whose offsets times 100 no longer fit 32 bits,
// and the largest lengths, whose last offsets lie within one step of 4 GiB.
// The fake driver counts the steps itself, so every one of the millions of
// calls is checked, and the run must end.
#include <gtest/gtest.h>

#include <string>

#include "accel_fake_driver.h"
#include "driver/run_result.h"

namespace {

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

// 50,000,000: from offset 42,950,144 on, offset x 100 passes 2^32; a 32-bit
// product would wrap and print low percentages again. 0xFFFFFFFF and
// 0xFFFFFE01: the last offset is 0xFFFFFE00, and one more step passes 4 GiB,
// which a 32-bit offset would wrap to 0 and loop for ever.
const LENGTH_CASE kLengthCases[] = {
    {"PercentProductPast32Bits", 50000000u, 97657u, 49999872u},
    {"LargestLength", 0xFFFFFFFFu, 8388608u, 0xFFFFFE00u},
    {"LastStepJustBelowTheEnd", 0xFFFFFE01u, 8388608u, 0xFFFFFE00u},
};

class SyncLengthTest : public HostFixtureTestWithParam<LENGTH_CASE> {};

TEST_P(SyncLengthTest, EveryStepOnceAndEveryPercentOnce) {
  const LENGTH_CASE& Case = GetParam();
  ACCEL_FAKE_DRIVER Answers;
  Answers.SyncLength = Case.Length;
  Start(AccelDriverRequest(Answers));

  EXPECT_EQ(RunAccelTool({"/SD", "/Y"}), 0);
  HOST_RUN_RESULT Run = Finish();

  EXPECT_EQ(gAccelDriver.SyncSteps, Case.Steps);
  EXPECT_EQ(gAccelDriver.LastOffset, Case.LastOffset);
  EXPECT_EQ(gAccelDriver.OffsetsOutOfOrder, 0u);
  EXPECT_EQ(gAccelDriver.Finishes, 1u);
  EXPECT_EQ(gAccelDriver.Commits, 1u);
  EXPECT_EQ(ShowLineEnds(Run.Output),
            ShowLineEnds(WithCrLf(EveryPercent() + "\nSynchronization completed successfully.\n" + kAccelRestartNotice)));
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncLengthTest, testing::ValuesIn(kLengthCases),
                         [](const testing::TestParamInfo<LENGTH_CASE>& Info) { return Info.param.Name; });

// A step that fails in the last 512 of the 4 GiB range still lets the loop
// end; the run fails and nothing is finished or committed.
class SyncLength : public HostFixtureTest {};

TEST_F(SyncLength, FailedLastStepNearTheEnd) {
  ACCEL_FAKE_DRIVER Answers;
  Answers.SyncLength = 0xFFFFFFFFu;
  Answers.FailingOffset = 0xFFFFFE00u;
  Start(AccelDriverRequest(Answers));

  EXPECT_EQ(RunAccelTool({"/SD", "/Q"}), RUN_FAILED);
  HOST_RUN_RESULT Run = Finish();

  EXPECT_EQ(gAccelDriver.SyncSteps, 8388608u);
  EXPECT_EQ(gAccelDriver.Finishes, 0u);
  EXPECT_EQ(gAccelDriver.Commits, 0u);
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf("WARNING: Synchronization completed with errors.\n")));
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

}  // namespace
