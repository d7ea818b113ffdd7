// The volume commands end to end in the simulated controller: each
// configuration run's committed state is the world of the next run, so a
// report run shows exactly what the controller kept, and a run that commits
// nothing leaves the world as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_image_runs.h"

namespace {

// One run of a chain: a command line, and what the run must leave behind.
struct CHAIN_STEP {
  std::vector<std::string> Args;
  int ExitCode;
  bool Commits;
  // A report run on the world after this step, and the exact block of its
  // output between two marker lines (both included).
  std::vector<std::string> Report;
  std::string From;
  std::string To;
  std::string Expected;
};

struct CHAIN {
  const char* Name;
  std::vector<CHAIN_STEP> Steps;
};

std::string Block(const std::string& Output, const std::string& From, const std::string& To) {
  size_t Start = Output.find(From);
  if (Start == std::string::npos) {
    return "<no \"" + From + "\">";
  }
  size_t End = Output.find(To, Start + From.size());
  if (End == std::string::npos) {
    return "<no \"" + To + "\" after \"" + From + "\">";
  }
  return Output.substr(Start, End + To.size() - Start);
}

HOST_RUN_RESULT RunTool(const std::string& World, const std::vector<std::string>& Args) {
  HOST_RUN_REQUEST Request;
  Request.ScenarioText = World;
  Request.Args = Args;
  return HostRunTool(Request);
}

const char kVolumesOfAMirror[] =
    "--VOLUME INFORMATION--\r\n\r\n"
    "Name:          Vol1\r\nIndex:         0\r\nRAID Level:    RAID1(Mirror)\r\nSize:          100.0GB\r\n"
    "Strip Size:    64KB\r\nNum Disks:     2\r\nState:         Normal\r\nBootable:      No\r\nHCX:   No\r\n\r\n"
    "--DISK INFORMATION--";

const char kBothVolumesOfTheArray[] =
    "--VOLUME INFORMATION--\r\n\r\n"
    "Name:          Vol1\r\nIndex:         0\r\nRAID Level:    RAID1(Mirror)\r\nSize:          100.0GB\r\n"
    "Strip Size:    64KB\r\nNum Disks:     2\r\nState:         Normal\r\nBootable:      No\r\nHCX:   No\r\n\r\n"
    "Name:          Vol2\r\nIndex:         1\r\nRAID Level:    RAID1(Mirror)\r\nSize:          831.5GB\r\n"
    "Strip Size:    64KB\r\nNum Disks:     2\r\nState:         Normal\r\nBootable:      No\r\nHCX:   No\r\n\r\n"
    "--DISK INFORMATION--";

// 102400 MB for Vol1 and the remaining 851469 MB of each 1 TB disk for Vol2.
const char kFullArray[] =
    "Array 1 / 1\r\n NumDisks:2     RAIDDevs:2\r\n State:0     TotalMB: 1907739         FreeMB:0\r\n";

const char kOnlyTheSecondVolume[] =
    "--VOLUME INFORMATION--\r\n\r\n"
    "Name:          Vol2\r\nIndex:         0\r\nRAID Level:    RAID1(Mirror)\r\nSize:          831.5GB\r\n"
    "Strip Size:    64KB\r\nNum Disks:     2\r\nState:         Normal\r\nBootable:      No\r\nHCX:   No\r\n\r\n"
    "--DISK INFORMATION--";

const char kNoVolumes[] = "--VOLUME INFORMATION--\r\n    (None found)\r\n\r\n--DISK INFORMATION--";

// The disks around the new mirror: only the two chosen ones became members.
const char kMembersOfTheMirror[] =
    "ID:            0.1 \r\nType:          SSD\r\nInterface:     SATA\r\nState:         Non-RAID Disk\r\n"
    "Size:          476.9GB\r\nSerial Number: KS5B21470118\r\nModel Number:  Kestrel K5 SSD 512GB\r\nHCX:   No\r\n\r\n"
    "ID:            0.2 \r\nType:          Hard Disk\r\nInterface:     SATA\r\nState:         Member Disk(0)\r\n"
    "Size:          931.5GB\r\nSerial Number: TH1A9C04W2PL\r\nModel Number:  Tarn HD1000 1TB 7200\r\nHCX:   No\r\n\r\n"
    "ID:            0.3 \r\nType:          Hard Disk\r\nInterface:     SATA\r\nState:         Member Disk(0)\r\n"
    "Size:          931.5GB\r\nSerial Number: TH1A9C04W7RX\r\nModel Number:  Tarn HD1000 1TB 7200\r\nHCX:   No\r\n\r\n"
    "ID:            0.4 ";

const char kResetDisk2[] =
    "ID:            0.2 \r\nType:          Hard Disk\r\nInterface:     SATA\r\nState:         Non-RAID Disk\r\n";

const char kSpareDisk4[] =
    "Disk 5 / 6\r\n Drive: Moorland MD2 2TB\r\n SerialNo:MD2Z31K8R044\r\n TotalBlks:0x00000000E8E088B0\r\n"
    " DeviceId:0.4 (Spare Disk)\r\n Type:Hard Disk\r\n Interface:SATA\r\n IsSsd:0\r\n State:(0x559)    Array:0xFF\r\n"
    "    SPARE_DISK\r\n";

const char kRecoveryVolume[] =
    "--VOLUME INFORMATION--\r\n\r\n"
    "Name:          Rescue\r\nIndex:         0\r\nRAID Level:    Recovery\r\n";

const std::vector<std::string> kStatus = {"/ST"};
const std::vector<std::string> kInfo = {"/I"};

const CHAIN kChains[] = {
    {"CreateThenTheRestOfTheArrayThenDeleteThenReset",
     {
         {{"/C:Vol1", "/L:1", "/DS:2", "3", "/S:100", "/Y"}, 0, true, kStatus, "--VOLUME INFORMATION--",
          "--DISK INFORMATION--", kVolumesOfAMirror},
         {{"/C:Vol2", "/L:1", "/DS:3", "/Y"}, 0, true, kStatus, "--VOLUME INFORMATION--", "--DISK INFORMATION--",
          kBothVolumesOfTheArray},
         {{"/C:Vol3", "/L:1", "/DS:2", "/Y"}, 2, false, kInfo, "Array 1 / 1", "FreeMB:0\r\n", kFullArray},
         {{"/D:Vol1", "/Y"}, 0, true, kStatus, "--VOLUME INFORMATION--", "--DISK INFORMATION--",
          kOnlyTheSecondVolume},
         {{"/X", "/Y"}, 0, true, kStatus, "--VOLUME INFORMATION--", "--DISK INFORMATION--", kNoVolumes},
         {{"/X", "/Y"}, 2, false, kStatus, "ID:            0.2 ", "State:         Non-RAID Disk\r\n", kResetDisk2},
     }},
    {"CreatedVolumeIsOnTheChosenDisks",
     {
         {{"/C:Vol1", "/L:1", "/DS:2", "3", "/S:100", "/Y"}, 0, true, kStatus, "ID:            0.1 ",
          "ID:            0.4 ", kMembersOfTheMirror},
     }},
    {"SpareIsKept",
     {
         {{"/SP", "/DS:4", "/Y"}, 0, true, kInfo, "Disk 5 / 6", "    SPARE_DISK\r\n", kSpareDisk4},
     }},
    {"RecoveryVolumeKeepsItsRolesAndSyncMode",
     {
         {{"/C:Rescue", "/QMV", "/M:0.3", "/Sync:manual", "/DS:2", "3", "/Y"}, 0, true, kStatus,
          "--VOLUME INFORMATION--", "RAID Level:    Recovery\r\n", kRecoveryVolume},
     }},
    {"NothingKeptWithoutACommit",
     {
         // Marks are sent to the driver before the strip size is refused.
         {{"/C:Vol1", "/L:5", "/SS:8", "/DS:2", "3", "4"}, 2, false, kStatus, "--VOLUME INFORMATION--",
          "--DISK INFORMATION--", kNoVolumes},
         {{"/D:Vol1", "/Y"}, 2, false, kStatus, "--VOLUME INFORMATION--", "--DISK INFORMATION--", kNoVolumes},
     }},
};

class VolumeChain : public testing::TestWithParam<CHAIN> {};

TEST_P(VolumeChain, EachRunSeesWhatTheLastOneCommitted) {
  std::string World;  // empty: the default scenario
  for (size_t Index = 0; Index < GetParam().Steps.size(); Index++) {
    const CHAIN_STEP& Step = GetParam().Steps[Index];
    SCOPED_TRACE("step " + std::to_string(Index + 1) + ": " + Step.Args[0]);
    HOST_RUN_RESULT Result = RunTool(World, Step.Args);
    ASSERT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, Step.ExitCode) << Result.Output;
    EXPECT_EQ(Result.Commits, Step.Commits ? 1u : 0u);
    EXPECT_EQ(Result.CommittedState.empty(), !Step.Commits);
    if (!Result.CommittedState.empty()) {
      World = Result.CommittedState;
    }
    HOST_RUN_RESULT Report = RunTool(World, Step.Report);
    ASSERT_EQ(Report.ExitCode, 0) << Report.Error;
    EXPECT_EQ(Block(Report.Output, Step.From, Step.To), Step.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Volume, VolumeChain, testing::ValuesIn(kChains),
                         [](const testing::TestParamInfo<CHAIN>& Info) { return std::string(Info.param.Name); });

// The recovery volume's master and recovery disk and its update mode are
// what the command marked: the committed state names them.
TEST(VolumeRoles, RecoveryVolumeMasterAndRecoveryDisk) {
  HOST_RUN_RESULT Result = RunTool("", {"/C:Rescue", "/QMV", "/M:0.3", "/Sync:manual", "/DS:2", "3", "/Y"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Output << Result.Error;
  const std::string& State = Result.CommittedState;
  size_t Volume = State.find("[volume 0]");
  ASSERT_NE(Volume, std::string::npos) << State;
  std::string Section = State.substr(Volume);
  EXPECT_NE(Section.find("\nmaster = 3\n"), std::string::npos) << Section;
  EXPECT_NE(Section.find("\nrecovery = 2\n"), std::string::npos) << Section;
  EXPECT_NE(Section.find("\nsync = manual\n"), std::string::npos) << Section;
}

}  // namespace
