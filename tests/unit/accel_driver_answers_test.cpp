// What /ACCEL hands the driver for each mode word and makes of its status, and
// the progress bar /DECONCAT draws from the driver's reports, including
// reports a well-behaved driver never sends (above 100, near 2^31): whole
// outputs, results, and the commit only after success.
#include <gtest/gtest.h>

#include <string>

#include "accel_fake_driver.h"
#include "driver/run_result.h"

namespace {

const std::string kAccelSuccessStart =
    "Volume HCX creation success\nVolume in HCX: Data \nCache Volume: Cache \nHCX Mode: ";

struct MODE_CASE {
  const char* Name;
  const char* Word;
  int Mode;  // handed to the driver; 0: refused before the driver is asked
};

// The word is compared over its own length: any leading part of "enh" or
// "max" in any letter case is a mode, the empty word too; a longer word or
// another one is not.
const MODE_CASE kModeCases[] = {
    {"Enh", "enh", 3},         {"EnhUpper", "ENH", 3},    {"E", "e", 3},
    {"EN", "EN", 3},           {"Empty", "", 3},          {"Max", "max", 5},
    {"MaxUpper", "MAX", 5},    {"M", "m", 5},             {"Ma", "Ma", 5},
    {"Fast", "fast", 0},       {"Enhanced", "enhanced", 0}, {"Maxx", "maxx", 0},
    {"EnhWithBlank", "enh ", 0},
};

class AccelModeTest : public HostFixtureTestWithParam<MODE_CASE> {};

TEST_P(AccelModeTest, ModeReachesTheDriverOrIsRefused) {
  const MODE_CASE& Case = GetParam();
  Start(AccelDriverRequest(ACCEL_FAKE_DRIVER{}));

  INT32 Result = RunAccelTool({"/ACCEL:Data", "Cache", Case.Word});
  HOST_RUN_RESULT Run = Finish();

  if (Case.Mode == 0) {
    EXPECT_EQ(Result, 1);
    EXPECT_TRUE(gAccelDriver.Modes.empty());
    EXPECT_EQ(gAccelDriver.Commits, 0u);
    EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf("ERROR: HCX mode not valid.\n")));
  } else {
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(gAccelDriver.Modes, std::vector<UINT8>{static_cast<UINT8>(Case.Mode)});
    EXPECT_EQ(gAccelDriver.Commits, 1u);
    // The word is shown as it was typed.
    EXPECT_EQ(ShowLineEnds(Run.Output),
              ShowLineEnds(WithCrLf(kAccelSuccessStart + Case.Word + " \n" + kAccelRestartNotice)));
  }
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Cases, AccelModeTest, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<MODE_CASE>& Info) { return Info.param.Name; });

struct ACCEL_STATUS_CASE {
  const char* Name;
  UINT32 Status;
  INT32 Result;
  const char* Output;
};

// Every status but 0 fails the run, also one whose low 16 bits are all zero;
// the messages go by the whole status.
const ACCEL_STATUS_CASE kAccelStatusCases[] = {
    {"NameNotFound", 14, RUN_FAILED, "ERROR: At least one of the volume names provided was not found. \n"},
    {"LowBitsZero", 0x10000u, RUN_FAILED, "ERROR: Unknown result when attempted to create HCX."},
    {"LowBitsOfAKnownStatus", 0x1000Eu, RUN_FAILED, "ERROR: Unknown result when attempted to create HCX."},
    {"AllBitsSet", 0xFFFFFFFFu, RUN_FAILED, "ERROR: Unknown result when attempted to create HCX."},
};

class AccelStatusTest : public HostFixtureTestWithParam<ACCEL_STATUS_CASE> {};

TEST_P(AccelStatusTest, RefusalFailsTheRunWithoutCommit) {
  const ACCEL_STATUS_CASE& Case = GetParam();
  ACCEL_FAKE_DRIVER Answers;
  Answers.AccelerateStatus = Case.Status;
  Start(AccelDriverRequest(Answers));

  EXPECT_EQ(RunAccelTool({"/ACCEL:Data", "Cache", "max"}), Case.Result);
  HOST_RUN_RESULT Run = Finish();

  EXPECT_EQ(gAccelDriver.Commits, 0u);
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(Case.Output)));
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Cases, AccelStatusTest, testing::ValuesIn(kAccelStatusCases),
                         [](const testing::TestParamInfo<ACCEL_STATUS_CASE>& Info) { return Info.param.Name; });

// The bar's frame: 40 blanks between the ends, the marks start under the
// first blank.
const std::string kFrame = " 0%|" + std::string(40, ' ') + "|100%\n    ";
const std::string kDone = "\nSeparation completed successfully\n";
const std::string kError = "\nSeparation error\n";

std::string Marks(int Count) { return std::string(Count, '#'); }

struct PROGRESS_CASE {
  const char* Name;
  std::vector<UINT32> Progress;
  INT16 Status;
  std::string Bar;  // what the progress calls draw
};

const PROGRESS_CASE kProgressCases[] = {
    {"HalfThenAll", {50, 100}, 0, kFrame + Marks(20) + Marks(20) + kDone},
    // The frame is drawn again while nothing beyond 0 has been reported.
    {"ZeroZeroAll", {0, 0, 100}, 0, kFrame + kFrame + kFrame + Marks(40) + kDone},
    {"Quarters", {25, 50, 75, 100}, 0, kFrame + Marks(10) + Marks(10) + Marks(10) + Marks(10) + kDone},
    // 40 x 3 / 100 and 2 x 40 / 100 round towards zero: one mark at 3%.
    {"SmallSteps", {1, 2, 3}, 0, kFrame + Marks(1)},
    {"FailureFirst", {SEPARATION_PROGRESS_FAILED}, 14, kError},
    {"FailureAfterZero", {0, SEPARATION_PROGRESS_FAILED}, 14, kFrame + kError},
    {"FailureHalfWay", {50, SEPARATION_PROGRESS_FAILED}, 14, kFrame + Marks(20) + kError},
    // Above 100 the bar is full and no more; only 100 itself is completion.
    {"AboveHundred", {150}, 0, kFrame + Marks(40)},
    {"HalfThenNearTwoToThe31", {50, 0x7FFFFFFFu}, 0, kFrame + Marks(20) + Marks(20)},
    {"JustBelowFailure", {0xFFFFFFFEu}, 0, kFrame + Marks(40)},
    {"AboveHundredThenHundred", {200, 100}, 0, kFrame + Marks(40) + kDone},
    {"NoReports", {}, 0, ""},
};

class SeparationProgressTest : public HostFixtureTestWithParam<PROGRESS_CASE> {};

TEST_P(SeparationProgressTest, DrawsTheBar) {
  const PROGRESS_CASE& Case = GetParam();
  ACCEL_FAKE_DRIVER Answers;
  Answers.Progress = Case.Progress;
  Answers.DeconcatenateStatus = Case.Status;
  Start(AccelDriverRequest(Answers));

  INT32 Result = RunAccelTool({"/DECONCAT:safe"});
  HOST_RUN_RESULT Run = Finish();

  std::string Expected = "Deconcatenating...\n" + Case.Bar;
  if (Case.Status == 0) {
    Expected += "Deconcatenate done\n" + kAccelRestartNotice;
  }
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(Expected)));
  EXPECT_EQ(Result, Case.Status == 0 ? RUN_DONE : RUN_FAILED);
  EXPECT_EQ(gAccelDriver.Commits, Case.Status == 0 ? 1u : 0u);
  EXPECT_EQ(gAccelDriver.SafeFlags, std::vector<UINT8>{1});
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparationProgressTest, testing::ValuesIn(kProgressCases),
                         [](const testing::TestParamInfo<PROGRESS_CASE>& Info) { return Info.param.Name; });

struct SEPARATION_STATUS_CASE {
  const char* Name;
  const char* Mode;
  INT16 Status;
  UINT8 Safe;
  std::string Ending;
};

// Only 0 succeeds; 9 and 15 have their words, every other status says that
// the separation failed.
const SEPARATION_STATUS_CASE kSeparationStatusCases[] = {
    {"UnsafeDone", "unsafe", 0, 0, "Deconcatenate done\n" + kAccelRestartNotice},
    {"NoVolume", "safe", 9, 1, "No concatenated volumes present\n"},
    {"DataNotPreserved", "safe", 15, 1, "Deconcatenation succeeded but preserving user data failed\n"},
    {"OtherStatus", "unsafe", 3, 0, "ERROR: Deconcatenation failed\n"},
    {"NegativeStatus", "safe", -1, 1, "ERROR: Deconcatenation failed\n"},
};

class SeparationStatusTest : public HostFixtureTestWithParam<SEPARATION_STATUS_CASE> {};

TEST_P(SeparationStatusTest, EndsWithTheStatusWords) {
  const SEPARATION_STATUS_CASE& Case = GetParam();
  ACCEL_FAKE_DRIVER Answers;
  Answers.DeconcatenateStatus = Case.Status;
  Start(AccelDriverRequest(Answers));

  INT32 Result = RunAccelTool({std::string("/DECONCAT:") + Case.Mode});
  HOST_RUN_RESULT Run = Finish();

  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf("Deconcatenating...\n" + Case.Ending)));
  EXPECT_EQ(Result, Case.Status == 0 ? RUN_DONE : RUN_FAILED);
  EXPECT_EQ(gAccelDriver.Commits, Case.Status == 0 ? 1u : 0u);
  EXPECT_EQ(gAccelDriver.SafeFlags, std::vector<UINT8>{Case.Safe});
  EXPECT_EQ(Run.Error, "");  // every pool block freed, every open closed
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparationStatusTest, testing::ValuesIn(kSeparationStatusCases),
                         [](const testing::TestParamInfo<SEPARATION_STATUS_CASE>& Info) { return Info.param.Name; });

}  // namespace
