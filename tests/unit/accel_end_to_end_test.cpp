// The acceleration, Quenta and recovery commands end to end in the simulated
// controller: the committed state of a run is the world of a report run, and
// that report must be, byte for byte, the report of a world written by hand
// as the command should have left it. A run that fails commits nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_image_runs.h"

namespace {

std::string Scenario(const std::string& Name) {
  std::string Path = std::string(__FILE__);
  Path = Path.substr(0, Path.rfind("/tests/")) + "/scenarios/" + Name;
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

HOST_RUN_RESULT RunTool(const std::string& World, const std::vector<std::string>& Args) {
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = World;
  Request.Args = Args;
  return HostRunTool(Request);
}

struct END_TO_END_CASE {
  const char* Name;
  const char* Before;  // a file of scenarios/
  std::vector<std::string> Args;
  const char* Report;  // "/ST" or "/I"
  const char* AfterFile;  // the world the run must leave: this file ...
  const char* AfterLines;  // ... with these lines appended
};

const END_TO_END_CASE kCases[] = {
    // The pair is connected in the mode asked for, and its cache is clean.
    {"AccelerateEnhanced", "accel-pair.scn", {"/ACCEL:Data", "Cache", "e"}, "/ST", "accel-hcx.scn",
     "[volume 0]\ndirty = no\n"},
    {"AccelerateMaximized", "accel-pair.scn", {"/ACCEL:Data", "Cache", "MAX"}, "/ST", "accel-hcx.scn",
     "[volume 0]\ndirty = no\ncache_mode = maximized\n"},
    // The flush leaves the pair in place with nothing left to write.
    {"SynchronizeCleansTheCache", "accel-hcx.scn", {"/SD", "/Y"}, "/ST", "accel-hcx.scn",
     "[volume 0]\ndirty = no\n"},
    // The single-disk cache volume goes with the acceleration.
    {"RemoveAcceleration", "accel-hcx.scn", {"/RA", "/Y"}, "/ST", "default.scn",
     "[volume 0]\nname = Data\nlevel = raid1\ndisks = 2 3\nsize = 200GB\n"},
    {"Concatenate", "default.scn", {"/CONCAT:0.0", "0.4", "2048"}, "/I", "accel-quenta.scn", ""},
    {"DeconcatenateSafe", "accel-quenta.scn", {"/DECONCAT:safe"}, "/I", "default.scn", ""},
    {"DeconcatenateUnsafe", "accel-quenta.scn", {"/DECONCAT:unsafe"}, "/I", "default.scn", ""},
    {"EnableMasterDisk", "accel-recovery.scn", {"/EM"}, "/ST", "accel-recovery.scn",
     "[volume 0]\nrecovery_mode = master\n"},
    {"EnableRecoveryDisk", "accel-recovery.scn", {"/ER", "/Q"}, "/ST", "accel-recovery.scn",
     "[volume 0]\nrecovery_mode = recovery\n"},
};

class AccelEndToEndTest : public testing::TestWithParam<END_TO_END_CASE> {};

TEST_P(AccelEndToEndTest, ReportShowsTheWorldLeftBehind) {
  const END_TO_END_CASE& Case = GetParam();
  HOST_RUN_RESULT Change = RunTool(Scenario(Case.Before), Case.Args);
  ASSERT_EQ(Change.ExitCode, 0) << Change.Output << Change.Error;
  ASSERT_EQ(Change.Commits, 1u);
  ASSERT_FALSE(Change.CommittedState.empty());

  HOST_RUN_RESULT Shown = RunTool(Change.CommittedState, {Case.Report});
  HOST_RUN_RESULT Expected = RunTool(Scenario(Case.AfterFile) + "\n" + Case.AfterLines, {Case.Report});
  ASSERT_EQ(Expected.ExitCode, 0) << Expected.Error;
  EXPECT_EQ(Shown.ExitCode, 0) << Shown.Error;
  EXPECT_EQ(Shown.Output, Expected.Output);
  // And the report differs from the one before the change: the case shows
  // something.
  EXPECT_NE(Shown.Output, RunTool(Scenario(Case.Before), {Case.Report}).Output);
}

INSTANTIATE_TEST_SUITE_P(Cases, AccelEndToEndTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<END_TO_END_CASE>& Info) { return Info.param.Name; });

struct FAILED_RUN_CASE {
  const char* Name;
  const char* World;
  const char* ExtraLines;
  std::vector<std::string> Args;
  const char* Keys;
};

// Each fails part way or is answered "no": nothing is committed, so no
// state comes back.
const FAILED_RUN_CASE kFailedRuns[] = {
    {"SyncStepFails", "accel-hcx.scn", "[instance 0]\ncache_sync_fail = 1024\n", {"/SD", "/Y"}, ""},
    {"SyncAnsweredNo", "accel-hcx.scn", "", {"/SD"}, "n"},
    {"RemoveAnsweredNo", "accel-hcx.scn", "", {"/RA"}, "n"},
    {"SeparationFails", "accel-quenta.scn", "[instance 0]\nseparation_progress = 0 50 fail\n", {"/DECONCAT:safe"}, ""},
    {"SeparationLosesData", "accel-quenta.scn", "[instance 0]\nseparation_data = lost\n", {"/DECONCAT:safe"}, ""},
    {"AccelerateRefused", "accel-pair.scn", "[volume 1]\nsize = 8GB\n", {"/ACCEL:Data", "Cache", "enh"}, ""},
    {"ConcatenateRefused", "default.scn", "", {"/CONCAT:0.2", "0.4", "2048"}, ""},
    {"RecoveryAlreadyOnMaster", "accel-recovery.scn", "[volume 0]\nrecovery_mode = master\n", {"/EM"}, ""},
};

class AccelFailedRunTest : public testing::TestWithParam<FAILED_RUN_CASE> {};

TEST_P(AccelFailedRunTest, CommitsNothing) {
  const FAILED_RUN_CASE& Case = GetParam();
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = Scenario(Case.World) + "\n" + Case.ExtraLines;
  Request.Args = Case.Args;
  Request.Keys = Case.Keys;
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.ExitCode, 2) << Result.Output << Result.Error;
  EXPECT_EQ(Result.Commits, 0u);
  EXPECT_TRUE(Result.CommittedState.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AccelFailedRunTest, testing::ValuesIn(kFailedRuns),
                         [](const testing::TestParamInfo<FAILED_RUN_CASE>& Info) { return Info.param.Name; });

}  // namespace
