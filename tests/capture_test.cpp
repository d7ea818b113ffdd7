// The capture application on the host firmware: its command line and help,
// its refusals, the file it leaves (whole or none) on a read-only or full
// volume, and that it only ever asks the driver, leaves pool, protocols and
// files balanced and writes a scenario that loads, under every allocation
// failure and every failing driver answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/host_firmware.h"
#include "src/capture/capture.h"
#include "tests/case_file.h"

namespace {

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    char Pattern[] = "/tmp/capture-test-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    Folder = Pattern;
    Path = Folder + "/machine.scn";
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  HOST_RUN_RESULT Run(std::vector<std::string> Args, const std::string& Scenario = "") {
    HOST_RUN_REQUEST Request;
    Request.ScenarioText = Scenario;
    Request.Args = std::move(Args);
    Request.QueryOnly = true;
    Request.VolumeReadOnly = ReadOnly;
    Request.VolumeFreeBytes = FreeBytes;
    Request.VolumeRefusesRename = RefusesRename;
    Request.FailAllocation = FailAllocation;
    return HostRun(Request);
  }

  std::string Written() {
    std::string Text;
    return ReadWholeFile(Path, Text) ? Text : "(none)";
  }

  // Nothing but the file itself may remain: no temporary file beside it.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
      Names.push_back(Entry.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  std::string Folder;
  std::string Path;
  bool ReadOnly = false;
  long long FreeBytes = -1;
  bool RefusesRename = false;
  UINT32 FailAllocation = 0;
};

bool Loads(const std::string& Text, std::string* Why) {
  SIM_ERROR Error{};
  bool Good = SimLoadScenario(Text.c_str(), Text.size(), "capture.scn", &Error);
  *Why = Error.Text;
  return Good;
}

TEST_F(CaptureTest, HelpScreenAsksTheDriverNothing) {
  HOST_RUN_RESULT Result = Run({"/?"});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Error, "");
  EXPECT_TRUE(Result.Calls.empty());
  EXPECT_EQ(Result.Output,
            "Corvex RAID Configuration Capture - v15.8.0.3109\r\n\r\n\r\n"
            "RaidCapture.efi [/?] [/O] [file_name]\r\n\r\n"
            "/?         Displays Help Screen.  Other options ignored.\r\n"
            "/O         Overwrite file_name if it exists.\r\n"
            "file_name  The scenario file to write. Default: capture.scn, beside RaidCapture.efi.\r\n"
            "           Names are read as the shell reads them: FS1:\\dir\\file, or from the\r\n"
            "           current folder (under an old shell: the folder of RaidCapture.efi).\r\n"
            "\r\n"
            "Writes the RAID configuration the driver reports (disks, arrays, volumes and\r\n"
            "its answers to the questions TolvekSata.efi asks) as a scenario file, so the\r\n"
            "planned command lines can be tried on a copy first with tolvek-host. Only\r\n"
            "the driver's query operations are called: nothing on the disks changes.\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST_F(CaptureTest, RefusesABadCommandLine) {
  const std::vector<std::vector<std::string>> Lines = {{"/Z"}, {"-O", "/Q"}, {"a.scn", "b.scn"}, {""}};
  for (const auto& Line : Lines) {
    HOST_RUN_RESULT Result = Run(Line);
    EXPECT_EQ(Result.ExitCode, 2) << Line[0];
    EXPECT_EQ(Result.Output, "ERROR: Invalid Command Line. Specify option \"/?\" for help.\r\n") << Line[0];
    EXPECT_TRUE(Result.Calls.empty()) << Line[0];
  }
}

TEST_F(CaptureTest, WritesAScenarioThatLoads) {
  HOST_RUN_RESULT Result = Run({Path});
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Output, "Captured 1 driver instance into " + Path + "\r\n");
  EXPECT_EQ(Result.Commits, 0u);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
  EXPECT_NE(Written().find("\n[firmware]\npci_device_id = 0x7A3C\n"), std::string::npos) << "the platform";
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

TEST_F(CaptureTest, NoDriverWritesNothing) {
  HOST_RUN_RESULT Result = Run({Path}, "[instance 0]\npresent = no\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "ERROR: No RAID driver found: there is nothing to capture.  Nothing was written.\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST_F(CaptureTest, AnExistingFileNeedsTheOverwriteOption) {
  ASSERT_EQ(Run({Path}).ExitCode, 0);
  std::FILE* Old = std::fopen(Path.c_str(), "wb");
  std::fputs("old\n", Old);
  std::fclose(Old);
  HOST_RUN_RESULT Refused = Run({Path});
  EXPECT_EQ(Refused.ExitCode, 2);
  EXPECT_TRUE(Refused.Calls.empty());
  EXPECT_EQ(Refused.Output, "ERROR: " + Path + " already exists.  Use /O to overwrite it.\r\n");
  EXPECT_EQ(Written(), "old\n");
  HOST_RUN_RESULT Replaced = Run({"/o", Path});
  EXPECT_EQ(Replaced.ExitCode, 0);
  EXPECT_NE(Written(), "old\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

// Refused before the driver is asked anything.
TEST_F(CaptureTest, AMissingFolderIsRefusedFirst) {
  std::string Missing = Folder + "/nowhere/x.scn";
  HOST_RUN_RESULT Result = Run({Missing});
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "ERROR: Could not write " + Missing + ": its folder does not exist.  Nothing was written.\r\n");
  EXPECT_TRUE(Result.Calls.empty());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST_F(CaptureTest, APartialFileOfAnEarlierCaptureIsReplaced) {
  std::FILE* Stale = std::fopen((Path + ".partial").c_str(), "wb");
  std::fputs("cut short\n", Stale);
  std::fclose(Stale);
  EXPECT_EQ(Run({Path}).ExitCode, 0);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

TEST_F(CaptureTest, AReadOnlyVolumeLeavesNothing) {
  ReadOnly = true;
  HOST_RUN_RESULT Result = Run({Path});
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "ERROR: Could not write " + Path + " (EFI_WRITE_PROTECTED).  Nothing was written.\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

// However little room is left, the file is whole or not there, and an old
// file that /O was to replace stays as it was.
TEST_F(CaptureTest, AFullVolumeLeavesTheOldFileOrNone) {
  for (long long Room : {0LL, 1LL, 100LL, 4096LL}) {
    FreeBytes = Room;
    HOST_RUN_RESULT Result = Run({Path});
    EXPECT_EQ(Result.ExitCode, 2) << Room;
    EXPECT_EQ(Result.Output, "ERROR: Could not write " + Path + " (EFI_VOLUME_FULL).  Nothing was written.\r\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << Room;
  }
  std::FILE* Old = std::fopen(Path.c_str(), "wb");
  std::fputs("old\n", Old);
  std::fclose(Old);
  FreeBytes = 1000;
  EXPECT_EQ(Run({"/O", Path}).ExitCode, 2);
  EXPECT_EQ(Written(), "old\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

// A volume that renames nothing (U-Boot's UEFI): the finished text is
// written again under its own name, so the file is the very one a renaming
// volume gets, and the run says the same. With /O an old file is replaced,
// and a stale temporary file goes too.
TEST_F(CaptureTest, AVolumeThatRefusesRenamesGetsTheSameFile) {
  HOST_RUN_RESULT Renamed = Run({Path});
  ASSERT_EQ(Renamed.ExitCode, 0);
  std::string Expected = Written();
  std::filesystem::remove(Path);
  RefusesRename = true;
  HOST_RUN_RESULT Result = Run({Path});
  EXPECT_EQ(Result.Error, "");  // every file closed, pool balanced, queries only
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Output, Renamed.Output);
  EXPECT_EQ(Result.Commits, 0u);
  EXPECT_EQ(Written(), Expected);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});

  std::FILE* Old = std::fopen(Path.c_str(), "wb");
  std::fputs("an old file, longer than nothing at all\n", Old);
  std::fclose(Old);
  std::FILE* Stale = std::fopen((Path + ".partial").c_str(), "wb");
  std::fputs("cut short\n", Stale);
  std::fclose(Stale);
  Result = Run({"/O", Path});
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Written(), Expected);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

// On a volume that renames nothing the text is on it twice for a moment
// (the temporary file and the file itself). When the second write does not
// fit, what it wrote and the temporary file are deleted: no file is left,
// never half of one. With /O the old file was deleted before the rename was
// tried, so it is gone too; the message still says nothing was written.
TEST_F(CaptureTest, AFullVolumeThatRefusesRenamesLeavesNoHalfFile) {
  ASSERT_EQ(Run({Path}).ExitCode, 0);
  const long long Size = static_cast<long long>(Written().size());
  std::filesystem::remove(Path);
  RefusesRename = true;
  struct {
    bool Overwrite;
    long long Room;
    bool Whole;
  } const Cases[] = {{false, Size, false},         {false, Size + 1, false},     {false, Size + Size / 2, false},
                     {false, 2 * Size - 1, false}, {false, 2 * Size, true},      {true, Size + 100, false},
                     {true, 2 * Size, true}};
  for (const auto& Case : Cases) {
    std::string Where = (Case.Overwrite ? "/O, room " : "room ") + std::to_string(Case.Room);
    std::filesystem::remove(Path);
    if (Case.Overwrite) {
      std::FILE* Old = std::fopen(Path.c_str(), "wb");
      std::fputs("old\n", Old);
      std::fclose(Old);
    }
    FreeBytes = Case.Room;
    std::vector<std::string> Args = {Path};
    if (Case.Overwrite) {
      Args.insert(Args.begin(), "/O");
    }
    HOST_RUN_RESULT Result = Run(Args);
    EXPECT_EQ(Result.Error, "") << Where;
    if (Case.Whole) {
      EXPECT_EQ(Result.ExitCode, 0) << Where;
      EXPECT_EQ(static_cast<long long>(Written().size()), Size) << Where;
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"}) << Where;
    } else {
      EXPECT_EQ(Result.ExitCode, 2) << Where;
      EXPECT_EQ(Result.Output, "ERROR: Could not write " + Path + " (EFI_VOLUME_FULL).  Nothing was written.\r\n")
          << Where;
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << Where;
    }
  }
}

TEST_F(CaptureTest, AVersionTheToolRefusesIsCapturedAndSaidSo) {
  std::string Scenario;
  ASSERT_TRUE(ReadWholeFile(TOLVEK_SCENARIOS_DIR "/wrong-version.scn", Scenario));
  HOST_RUN_RESULT Result = Run({Path}, Scenario);
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output,
            "WARNING: TolvekSata.efi would refuse driver instance 0 (\"SATA\"): protocol version 25 size 432 product "
            "version 15.9;\r\n"
            "         it speaks protocol version 25 size 432 product version 15.8.\r\n"
            "Captured 1 driver instance into " +
                Path + "\r\n");
  EXPECT_NE(Written().find("version_table = 0 0 0 15 9 0 1022 0 0 0 6"), std::string::npos);
}

TEST_F(CaptureTest, NoInstanceNamedSataIsSaid) {
  HOST_RUN_RESULT Result = Run({Path}, "[instance 0]\nname = sSATA\n[disk 0]\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "Captured 1 driver instance into " + Path +
                               "\r\nWARNING: No instance is named \"SATA\": TolvekSata.efi would find no supported "
                               "driver.\r\n");
}

// A text the format cannot hold becomes a comment naming the field, and
// the run says so.
TEST_F(CaptureTest, AnAnswerTheFormatCannotHoldIsACommentNamingTheField) {
  HOST_RUN_RESULT Result = Run({Path}, "[instance 0]\npin GetCodeText = text \"Non-RAID\tDisk\"\n[disk 0]\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_NE(Result.Output.find("WARNING: 1 answer of the driver could not be written as scenario lines;\r\n"),
            std::string::npos)
      << Result.Output;
  EXPECT_NE(Written().find("# not captured: GetCodeText 257 text: too long, or a text the scenario format cannot hold"),
            std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

// The largest controller a scenario holds (32 disk slots, 16 arrays, 16
// volumes) is captured whole: every answer fits, no line is a comment, and
// the copy loads.
TEST_F(CaptureTest, TheLargestControllerFitsWhole) {
  std::string Scenario = "[instance 0]\nmax_array_disks = 32\n";
  for (int Disk = 0; Disk < 32; Disk++) {
    Scenario += "[disk " + std::to_string(Disk) + "]\nid = " + std::to_string(Disk / 8) + "." +
                std::to_string(Disk % 8) + "\n";
  }
  for (int Volume = 0; Volume < 16; Volume++) {
    Scenario += "[volume " + std::to_string(Volume) + "]\nname = V" + std::to_string(Volume) +
                "\nlevel = raid0\ndisks = " + std::to_string(2 * Volume) + " " + std::to_string(2 * Volume + 1) +
                "\nsize = 10GB\n";
  }
  HOST_RUN_RESULT Result = Run({Path}, Scenario);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
  EXPECT_EQ(Written().find("# not captured"), std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

// Found by fuzz_capture: a volume name with a control byte left the volume
// without a name, and the capture did not load.
TEST_F(CaptureTest, AVolumeNameTheFormatCannotHoldKeepsTheCaptureLoading) {
  HOST_RUN_RESULT Result =
      Run({Path}, std::string(gSimDefaultScenario) + "\n[volume 0]\nname = Re\bc\nlevel = raid1\ndisks = 2 3\n[volume 1]\nname = Fine\nlevel = raid0\ndisks = 4 5\n");
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_NE(Written().find("# not captured: volume 0 name: none, or a text the scenario format cannot hold"),
            std::string::npos);
  EXPECT_NE(Written().find("pin GetVolumeCount = result 2"), std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

TEST(CaptureText, IsReadWithinItsField) {
  const char Unterminated[4] = {'S', 'A', 'T', 'A'};
  EXPECT_FALSE(CaptureTextFits(Unterminated, sizeof(Unterminated)));
  EXPECT_TRUE(CaptureTextFits("SATA", 5));
  EXPECT_FALSE(CaptureTextFits("SATA", 4));
  EXPECT_FALSE(CaptureTextFits("a \"quoted\" word", 64));
  EXPECT_FALSE(CaptureTextFits("line\nbreak", 64));
  EXPECT_FALSE(CaptureTextFits(nullptr, 64));
  EXPECT_TRUE(CaptureTextFits("", 1));
}

// Every allocation failing in turn: the run ends cleanly (pool, protocols
// and files balanced, nothing but queries), and a failed run leaves no file.
TEST_F(CaptureTest, EveryAllocationFailureEndsCleanly) {
  std::string Scenario;
  ASSERT_TRUE(ReadWholeFile(TOLVEK_SCENARIOS_DIR "/accel-hcx.scn", Scenario));
  unsigned Allocations = Run({Path}, Scenario).Allocations;
  ASSERT_GT(Allocations, 2u);
  for (UINT32 N = 1; N <= Allocations; N++) {
    std::filesystem::remove(Path);
    FailAllocation = N;
    HOST_RUN_RESULT Result = Run({Path}, Scenario);
    EXPECT_EQ(Result.Error, "") << "allocation " << N;
    EXPECT_EQ(Result.ExitCode == 0, FolderEntries() == std::vector<std::string>{"machine.scn"}) << "allocation " << N;
    if (Result.ExitCode != 0) {
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << "allocation " << N;
    }
  }
}

// Every query operation missing, failing or answering oddly: the run keeps
// every invariant, and whatever it wrote loads as a scenario.
TEST_F(CaptureTest, EveryFailingDriverAnswerStillGivesAScenarioThatLoads) {
  static const char* const kQueries[] = {
      "GetArrayCount",    "GetArrayInfo",       "GetDiskInfo",          "GetVolumeInfo",     "GetMinVolumeSize",
      "IsArrayUsable",    "GetDiskMask",        "GetDefaultRaidLevel",  "GetStripSizeMask",  "GetStatusText",
      "GetCodeText",      "GetDiskCount",       "GetVolumeCount",       "GetPresentDiskCount", "StripBitToSize",
      "IsFeatureSupported", "GetVersionTable",  "IsHiddenVolume",       "IsCacheDisk",       "IsRecoveryActionValid",
      "IsHibernated",     "IsVolumeAccelerated", "GetCacheSyncLength",  "GetDefaultStripSize", "GetMinDiskCount",
      "CheckDiskCount",   "StripSizeToBit",     "GetDeviceIdMajor",     "GetDeviceIdMinor",  "MakeDeviceId",
      "GetDiskTypeText",  "GetInterfaceText",   "GetQuentaVolumeInfo"};
  static const char* const kAnswers[] = {"empty", "result 0", "result 0xFF", "result 0xFFFFFFFF", "status 5",
                                         "result null", "text \"x\""};
  std::string Base;
  ASSERT_TRUE(ReadWholeFile(TOLVEK_SCENARIOS_DIR "/accel-hcx.scn", Base));
  Base += "[quenta]\nfast = 1\nslow = 4\n";
  SIM_ERROR BaseError{};
  ASSERT_TRUE(SimLoadScenario(Base.c_str(), Base.size(), "base.scn", &BaseError)) << BaseError.Text;
  unsigned Runs = 0;
  for (const char* Query : kQueries) {
    for (const char* Answer : kAnswers) {
      std::string Scenario = Base + "[instance 0]\npin " + Query + " = " + Answer + "\n";
      SIM_ERROR Error{};
      if (!SimLoadScenario(Scenario.c_str(), Scenario.size(), "t.scn", &Error)) {
        continue;  // an answer this operation cannot be pinned with
      }
      std::filesystem::remove(Path);
      HOST_RUN_RESULT Result = Run({Path}, Scenario);
      Runs++;
      std::string Where = std::string(Query) + " = " + Answer;
      EXPECT_EQ(Result.Error, "") << Where;
      EXPECT_TRUE(Result.ExitCode == 0 || Result.ExitCode == 2) << Where;
      std::string Why;
      if (Written() != "(none)") {
        EXPECT_TRUE(Loads(Written(), &Why)) << Where << ": " << Why;
      }
    }
  }
  EXPECT_GT(Runs, 150u);
}

// The host firmware's own check: an image that calls a changing operation
// in a run that may only ask breaks an invariant.
EFI_STATUS EFIAPI ClearsASelection(EFI_HANDLE Image, EFI_SYSTEM_TABLE* SystemTable) {
  VOID* Interface = nullptr;
  if (EFI_ERROR(SystemTable->BootServices->LocateProtocol(&gRaidConfigProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_FOUND;
  }
  (void)static_cast<RAID_CONFIG_PROTOCOL*>(Interface)->SetDiskSelection(0, 0, 0);
  return EFI_SUCCESS;
}

TEST(CaptureHost, ARunThatMayOnlyAskRefusesAnyChangingCall) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ClearsASelection;
  Request.QueryOnly = true;
  HOST_RUN_RESULT Result = HostRun(Request);
  EXPECT_EQ(Result.ExitCode, HOST_EXIT_INVARIANT_BROKEN);
  EXPECT_EQ(Result.Error, "SetDiskSelection (driver call 1) ran in a run that may only ask\n");
  Request.QueryOnly = false;
  EXPECT_EQ(HostRun(Request).ExitCode, 0);
}

}  // namespace
