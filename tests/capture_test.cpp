// The capture application on the host firmware: its command line and help,
// its refusals, the file it leaves (whole or none) on a read-only or full
// volume, and that it only ever asks the driver, leaves pool, protocols and
// files balanced and writes a scenario that loads, under every allocation
// failure and every failing driver answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "format/scenario_codes.h"
#include "host/host_image_runs.h"
#include "capture/capture.h"
#include "case_file.h"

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
    return HostRunCapture(Request);
  }

  std::string Written() {
    std::string Text;
    return ReadWholeFile(Path, Text) ? Text : "(none)";
  }

  // A file of the user's at Name (beside Path), holding Text.
  void Put(const std::string& Name, const std::string& Text) {
    std::FILE* File = std::fopen(Name.c_str(), "wb");
    ASSERT_NE(File, nullptr) << Name;
    std::fputs(Text.c_str(), File);
    std::fclose(File);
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

  // Every allocation of a capture of Scenario failing in turn.
  void SweepAllocations(const std::string& Scenario);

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
            "file_name  The scenario file to write. Default: SERIAL.scn (the machine's\r\n"
            "           serial number) or else capture.scn, beside RaidCapture.efi.\r\n"
            "           Names are read as the shell reads them: FS1:\\dir\\file, or from the\r\n"
            "           current folder (under an old shell: the folder of RaidCapture.efi).\r\n"
            "           - writes it to the console between two framing lines, for a\r\n"
            "           console log to keep (tools/captures-from-log takes it out).\r\n"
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

// An earlier capture: the line every capture begins with, then anything.
const std::string kOldCapture = std::string(kCaptureFirstLine) + "old\n";

TEST_F(CaptureTest, AnExistingFileNeedsTheOverwriteOption) {
  ASSERT_EQ(Run({Path}).ExitCode, 0);
  Put(Path, kOldCapture);
  HOST_RUN_RESULT Refused = Run({Path});
  EXPECT_EQ(Refused.ExitCode, 2);
  EXPECT_TRUE(Refused.Calls.empty());
  EXPECT_EQ(Refused.Output, "ERROR: " + Path + " already exists.  Use /O to overwrite it.\r\n");
  EXPECT_EQ(Written(), kOldCapture);
  HOST_RUN_RESULT Replaced = Run({"/o", Path});
  EXPECT_EQ(Replaced.ExitCode, 0);
  EXPECT_NE(Written(), kOldCapture);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

// /O replaces an earlier capture, the file whose first line is the one
// every capture begins with, and no other file of that name: a start
// script, an empty file, a line that is nearly the capture's. Those are
// refused before the driver is asked anything and stay as they were.
TEST_F(CaptureTest, TheOverwriteOptionReplacesOnlyACapture) {
  const std::string First = kCaptureFirstLine;
  const std::string Line = First.substr(0, First.size() - 1);  // without its line end
  struct {
    std::string Old;
    bool Replaced;
  } const Cases[] = {
      {First, true},
      {kOldCapture, true},
      {First + "[instance 0]\n", true},
      {"@echo -off\nFS0:\\TolvekSata.efi /ST\n", false},  // the start script
      {"", false},
      {Line, false},
      {Line + "\r\n", false},
      {"#" + First, false},
      {First.substr(0, 20), false},
      {"# raid configuration captured by RaidCapture.efi from the driver's own answers.\n", false},
      {"\n" + First, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Old);
    Put(Path, Case.Old);
    HOST_RUN_RESULT Result = Run({"/O", Path});
    EXPECT_EQ(Result.Error, "");
    if (Case.Replaced) {
      EXPECT_EQ(Result.ExitCode, 0);
      EXPECT_EQ(Result.Output, "Captured 1 driver instance into " + Path + "\r\n");
      EXPECT_EQ(Written().rfind(First, 0), 0u);
      EXPECT_NE(Written(), Case.Old);
    } else {
      EXPECT_EQ(Result.ExitCode, 2);
      EXPECT_EQ(Result.Output,
                "ERROR: " + Path + " is not a capture: /O replaces only a capture.  Nothing was written.\r\n");
      EXPECT_TRUE(Result.Calls.empty());
      EXPECT_EQ(Written(), Case.Old);
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
  }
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

// The temporary file takes a name nothing has yet: a user's file or folder
// beside the capture's name (machine.scn.partial, which captures once
// used, or the temporary names themselves, left by a capture cut short)
// stays as it was, on a volume that renames and on one that does not, and
// only what the capture made is removed.
TEST_F(CaptureTest, FilesBesideTheNameAreNeverTakenForTheTemporaryOne) {
  struct {
    std::vector<std::string> Files;    // the user's, each holding its own name
    std::vector<std::string> Folders;  // the user's, empty
  } const Cases[] = {
      {{"machine.scn.partial"}, {}},
      {{}, {"machine.scn.partial"}},
      {{"machine.scn.~capture-1"}, {}},
      {{}, {"machine.scn.~capture-1"}},
      {{"machine.scn.~capture-1", "machine.scn.~capture-2"}, {"machine.scn.~capture-3"}},
  };
  for (bool Refuses : {false, true}) {
    for (const auto& Case : Cases) {
      std::vector<std::string> Expected = {"machine.scn"};
      for (const std::string& Name : Case.Files) {
        Put(Folder + "/" + Name, Name);
        Expected.push_back(Name);
      }
      for (const std::string& Name : Case.Folders) {
        std::filesystem::create_directory(Folder + "/" + Name);
        Expected.push_back(Name);
      }
      std::sort(Expected.begin(), Expected.end());
      SCOPED_TRACE(Expected.back() + (Refuses ? " (no renames)" : ""));
      RefusesRename = Refuses;
      HOST_RUN_RESULT Result = Run({Path});
      EXPECT_EQ(Result.Error, "");
      EXPECT_EQ(Result.ExitCode, 0);
      EXPECT_EQ(FolderEntries(), Expected);
      std::string Why;
      EXPECT_TRUE(Loads(Written(), &Why)) << Why;
      for (const std::string& Name : Case.Files) {
        std::string Kept;
        EXPECT_TRUE(ReadWholeFile(Folder + "/" + Name, Kept));
        EXPECT_EQ(Kept, Name);
      }
      for (const std::string& Name : Case.Folders) {
        EXPECT_TRUE(std::filesystem::is_empty(Folder + "/" + Name)) << Name;
      }
      std::filesystem::remove_all(Folder);
      std::filesystem::create_directory(Folder);
    }
  }
}

// Every temporary name taken: the capture says so and takes none of them.
TEST_F(CaptureTest, WhenEveryTemporaryNameIsTakenNothingIsWritten) {
  for (int Number = 1; Number <= CAPTURE_TEMPORARY_TRIES; Number++) {
    Put(Path + CAPTURE_TEMPORARY_SUFFIX + std::to_string(Number), "mine\n");
  }
  HOST_RUN_RESULT Result = Run({Path});
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "ERROR: Could not write " + Path +
                               ": the names .~capture-1 to .~capture-99 beside it are all taken.  Nothing was "
                               "written.\r\n");
  EXPECT_EQ(FolderEntries().size(), static_cast<size_t>(CAPTURE_TEMPORARY_TRIES));
  EXPECT_EQ(Written(), "(none)");
}

// What the capture says after a write the volume refused as read-only.
const std::string kReadOnlyAdvice =
    "       Its volume is read-only: name a folder on a writable volume instead,\r\n"
    "       such as FS1:\\ or FS1:\\captures\\ (map -r lists the volumes).\r\n";

TEST_F(CaptureTest, AReadOnlyVolumeLeavesNothing) {
  ReadOnly = true;
  HOST_RUN_RESULT Result = Run({Path});
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "ERROR: Could not write " + Path + " (EFI_WRITE_PROTECTED).  Nothing was written.\r\n" +
                               kReadOnlyAdvice);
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
  Put(Path, kOldCapture);
  FreeBytes = 1000;
  HOST_RUN_RESULT Replacing = Run({"/O", Path});
  EXPECT_EQ(Replacing.ExitCode, 2);
  EXPECT_EQ(Replacing.Output, "ERROR: Could not write " + Path + " (EFI_VOLUME_FULL).  Nothing was written.\r\n");
  EXPECT_EQ(Written(), kOldCapture);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"machine.scn"});
}

// A volume that renames nothing (U-Boot's UEFI): the finished text is
// written again under its own name, so the file is the very one a renaming
// volume gets, and the run says the same. With /O an old capture is
// replaced, and a file of the user's beside it stays.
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

  Put(Path, kOldCapture + "an old capture, longer than nothing at all\n");
  Put(Path + ".partial", "cut short\n");
  Result = Run({"/O", Path});
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Written(), Expected);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"machine.scn", "machine.scn.partial"}));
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
      Put(Path, kOldCapture);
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

// The name counts whatever size the instance declares, as for the tool:
// an instance named "SATA" too short for its operations is refused.
TEST_F(CaptureTest, AShortInterfaceIsJudgedByItsName) {
  HOST_RUN_RESULT Result = Run({Path}, "[instance 0]\nname = SATA\ninterface_size = 8\n[disk 0]\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output,
            "WARNING: TolvekSata.efi would refuse driver instance 0 (\"SATA\"): protocol version 25 size 8 product "
            "version unknown;\r\n"
            "         it speaks protocol version 25 size 432 product version 15.8.\r\n"
            "Captured 1 driver instance into " +
                Path + "\r\n");
  EXPECT_NE(Written().find("name = \"SATA\"\n"), std::string::npos);
}

// The tool tests only an instance named exactly "SATA" and answers every
// other name with "No supported drivers found"; the capture says the same
// of the machine, for names that hold "SATA" or begin with it too.
TEST_F(CaptureTest, NoInstanceNamedSataIsSaid) {
  for (const char* Name : {"sSATA", "SATAX", "SAT", "sata", "SATA "}) {
    std::filesystem::remove(Path);
    HOST_RUN_RESULT Result = Run({Path}, std::string("[instance 0]\nname = \"") + Name + "\"\n[disk 0]\n");
    EXPECT_EQ(Result.ExitCode, 2) << Name;
    EXPECT_EQ(Result.Output, "Captured 1 driver instance into " + Path +
                                 "\r\nWARNING: No instance is named \"SATA\": TolvekSata.efi would find no supported "
                                 "driver.\r\n")
        << Name;
  }
}

// A scenario holds four instances: all four are captured, the last one
// too, and it is the one the tool would use.
TEST_F(CaptureTest, FourInstancesAreCapturedWhole) {
  std::string Scenario;
  const char* const Names[] = {"AHCI", "NVME", "sSATA", "SATA"};
  for (int Index = 0; Index < 4; Index++) {
    Scenario += "[instance " + std::to_string(Index) + "]\nname = " + Names[Index] + "\n[disk 0]\nmodel = Disk of " +
                Names[Index] + "\n";
  }
  HOST_RUN_RESULT Result = Run({Path}, Scenario);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Output, "Captured 4 driver instances into " + Path + "\r\n");
  EXPECT_NE(Written().find("[instance 3]\nname = \"SATA\"\n"), std::string::npos) << Written();
  EXPECT_NE(Written().find("model = \"Disk of SATA\""), std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

// A DEL byte is a control byte like the others: in the instance's name, a
// record's text or a driver text, it never reaches the file, the field
// becomes a comment naming it, and the run says so.
TEST_F(CaptureTest, ADelByteNeverReachesTheFile) {
  struct {
    const char* Lines;
    const char* Comment;
  } const Cases[] = {
      {"[instance 0]\nname = \"SA\x7FTA\"\n[disk 0]\n", "# not captured: instance 0 name: "},
      {"[disk 2]\nmodel = \"Tarn\x7FHD\"\n", "# not captured: disk 2 model: "},
      {"[volume 0]\nname = \"Da\x7Fta\"\nlevel = raid1\ndisks = 2 3\n", "# not captured: volume 0 name: "},
      {"[instance 0]\npin GetCodeText = text \"Non-RAID\x7F\"\n", "# not captured: GetCodeText 257 text: "},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove(Path);
    std::string Scenario = std::string(gSimDefaultScenario) + "\n" + Case.Lines;
    std::string Why;
    ASSERT_TRUE(Loads(Scenario, &Why)) << Case.Comment << Why;
    HOST_RUN_RESULT Result = Run({Path}, Scenario);
    EXPECT_EQ(Result.Error, "") << Case.Comment;
    EXPECT_EQ(Result.ExitCode, 2) << Case.Comment;
    EXPECT_NE(Result.Output.find("could not be written as scenario lines;"), std::string::npos) << Case.Comment;
    EXPECT_EQ(Written().find('\x7F'), std::string::npos) << Case.Comment;
    EXPECT_NE(Written().find(Case.Comment), std::string::npos) << Case.Comment;
    EXPECT_TRUE(Loads(Written(), &Why)) << Case.Comment << Why;
  }
}

// A text the format cannot hold becomes a comment naming the field, and
// the run says so.
TEST_F(CaptureTest, AnAnswerTheFormatCannotHoldIsACommentNamingTheField) {
  HOST_RUN_RESULT Result = Run({Path}, "[instance 0]\npin GetDiskTypeText = text \"Hard\x01Disk\"\n[disk 0]\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_NE(Result.Output.find("WARNING: 1 answer of the driver could not be written as scenario lines;\r\n"),
            std::string::npos)
      << Result.Output;
  EXPECT_NE(Written().find("# not captured: GetDiskTypeText 0 text: too long, or a text the scenario format cannot hold"),
            std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

// The largest controller a scenario holds (32 disk slots, 16 arrays, 16
// volumes) as instance Index; with LongTexts every text at its longest
// (the driver's answers 95 characters, the models 40, serials 16, names
// 16), every disk with an interface and a state code of its own, every
// volume with codes of its own, a RAID level of its own as the default, so
// that every level's answers are asked once more, and a driver that takes
// any strip size up to 128 KB, rounded up to one of its own.
std::string LargestController(int Index, bool LongTexts) {
  std::string Scenario = "[instance " + std::to_string(Index) + "]\nmax_array_disks = 32\n";
  const std::string Long(95, 'T');
  if (LongTexts) {
    Scenario += "default_level = 64\n";
  }
  for (int Disk = 0; Disk < 32; Disk++) {
    int Major = LongTexts ? Disk : Disk / 8;
    int Minor = LongTexts ? Disk : Disk % 8;
    Scenario += "[disk " + std::to_string(Disk) + "]\nid = " + std::to_string(Major) + "." + std::to_string(Minor) +
                "\n";
    if (LongTexts) {
      Scenario += "model = " + std::string(40, 'M') + "\nserial = " + std::string(16, 'S') +
                  "\nstate_code = " + std::to_string(0x600 + Disk) + "\n";
    }
  }
  for (int Volume = 0; Volume < 16; Volume++) {
    std::string Name = "V" + std::to_string(Volume);
    Scenario += "[volume " + std::to_string(Volume) + "]\nname = " +
                (LongTexts ? Name + std::string(16 - Name.size(), 'N') : Name) + "\nlevel = raid0\ndisks = " +
                std::to_string(2 * Volume) + " " + std::to_string(2 * Volume + 1) + "\nsize = 10GB\n";
    if (LongTexts) {
      Scenario += "state_code = " + std::to_string(0x700 + Volume) +
                  "\nraid_level_code = " + std::to_string(0x720 + Volume) + "\n";
    }
  }
  if (LongTexts) {
    Scenario += "[answers]\n";
    for (int Status = 0; Status < 64; Status++) {
      Scenario += "GetStatusText " + std::to_string(Status) + " = text \"" + Long + "\"\n";
    }
    for (UINTN Code = 0; Code < SimCodeCount(); Code++) {
      Scenario += "GetCodeText " + std::to_string(SimCodeAt(Code)) + " = text \"" + Long + "\"\n";
    }
    for (int Own = 0; Own < 32; Own++) {
      for (int Base : {0x600, 0x700, 0x720}) {
        if (Base == 0x600 || Own < 16) {
          Scenario += "GetCodeText " + std::to_string(Base + Own) + " = text \"" + Long + "\"\n";
        }
      }
    }
    for (int Size = 1; Size <= 128; Size++) {
      int Bit = 1;
      while (Size > 4 * Bit && Bit < 32) {
        Bit <<= 1;
      }
      Scenario += "StripSizeToBit " + std::to_string(Size) + " = " + std::to_string(Bit) + "\n";
    }
    for (int Disk = 0; Disk < 32; Disk++) {
      Scenario += "GetDiskTypeText " + std::to_string((Disk << 16) | Disk) + " = text \"" + Long + "\"\n";
      Scenario += "GetInterfaceText " + std::to_string(Disk) + " = text \"" + Long + "\"\n";
    }
  }
  return Scenario;
}

// The largest controller is captured whole: every answer fits, no line is
// a comment, and the copy loads.
TEST_F(CaptureTest, TheLargestControllerFitsWhole) {
  HOST_RUN_RESULT Result = Run({Path}, LargestController(0, false));
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
  EXPECT_EQ(Written().find("# not captured"), std::string::npos);
  std::string Why;
  EXPECT_TRUE(Loads(Written(), &Why)) << Why;
}

// Four of them with every text at its longest: the text outgrows the first
// buffer (the capture failed here, out of memory) and is built again in a
// larger one, whole.
TEST_F(CaptureTest, FourLargestControllersWithLongTextsFitWhole) {
  std::string Scenario;
  for (int Index = 0; Index < 4; Index++) {
    Scenario += LargestController(Index, true);
  }
  HOST_RUN_RESULT Result = Run({Path}, Scenario);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
  EXPECT_EQ(Result.Output, "Captured 4 driver instances into " + Path + "\r\n");
  EXPECT_GT(Written().size(), CAPTURE_TEXT_SIZE);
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

// Sizes at the ends of their range, records that claim more room than
// their array has (or none), and a cache volume whose array the copy
// cannot hold: the copy still loads.
TEST_F(CaptureTest, RecordsTheCopyCannotPlaceAsTheyAreStillGiveACopyThatLoads) {
  const char* const kWorlds[] = {
      "[disk 2]\nblocks = 18446744073709551615\n[disk 3]\nblocks = 18446744073709551615\n"
      "[volume 0]\nname = Huge\nlevel = raid0\ndisks = 2 3\n",
      "[volume 0]\nname = A\nlevel = raid1\ndisks = 2 3\nsize = 10GB\ntotal_blocks = 0\n"
      "[volume 1]\nname = B\nlevel = raid1\ndisks = 2 3\nsize = 10GB\ntotal_blocks = 18446744073709551615\n"
      "[volume 2]\nname = C\nlevel = raid1\ndisks = 2 3\nsize = 10GB\n",
      "[array 0]\ndisks = 2 3 4\nmissing = 1\ntotal_mb = 4294967295\nfree_mb = 4294967295\n"
      "[volume 0]\nname = R5\nlevel = raid5\narray = 0\n",
      "[array 0]\ndisks = 2 3\ntotal_mb = 1\n[volume 0]\nname = A\nlevel = raid0\narray = 0\nsize = 100GB\n"
      "[disk 2]\nfree_blocks = 0\n",
      "#accel\n[disk 0]\nmembership = 0\n",  // the cache's only disk says it is no member
      // The cache's array holds a disk of no blocks: no room is left for the
      // cache, which is left out, and the volume it serves is not paired.
      "[volume 0]\nname = D\nlevel = sdr0\ndisks = 2\nsize = 200GB\ncache_volume = 1\n"
      "[volume 1]\nname = C\nlevel = sdr0\ndisks = 1\nsize = 32GB\n"
      "[disk 6]\nblocks = 0\narray = 1\nmembership = 2\n",
  };
  std::string Accelerated;
  ASSERT_TRUE(ReadWholeFile(TOLVEK_SCENARIOS_DIR "/accel-hcx.scn", Accelerated));
  for (const char* Lines : kWorlds) {
    std::filesystem::remove(Path);
    BOOLEAN OnAcceleration = std::string(Lines).rfind("#accel\n", 0) == 0;
    HOST_RUN_RESULT Result = Run({Path}, (OnAcceleration ? Accelerated : std::string(gSimDefaultScenario)) + "\n" + Lines);
    EXPECT_EQ(Result.Error, "") << Lines;
    std::string Why;
    EXPECT_TRUE(Loads(Written(), &Why)) << Lines << Why;
  }
}

TEST(CaptureText, IsReadWithinItsField) {
  const char Unterminated[4] = {'S', 'A', 'T', 'A'};
  EXPECT_FALSE(CaptureTextFits(Unterminated, sizeof(Unterminated)));
  EXPECT_TRUE(CaptureTextFits("SATA", 5));
  EXPECT_FALSE(CaptureTextFits("SATA", 4));
  EXPECT_FALSE(CaptureTextFits("a \"quoted\" word", 64));
  EXPECT_FALSE(CaptureTextFits("line\nbreak", 64));
  EXPECT_FALSE(CaptureTextFits("de\x7Fl", 64));
  EXPECT_FALSE(CaptureTextFits("carriage\rreturn", 64));
  EXPECT_FALSE(CaptureTextFits("bell\a", 64));
  EXPECT_TRUE(CaptureTextFits("a\ttab", 64));
  EXPECT_FALSE(CaptureTextFits(nullptr, 64));
  EXPECT_TRUE(CaptureTextFits("", 1));
}

// Every allocation failing in turn: the run ends cleanly (pool, protocols
// and files balanced, nothing but queries), and a failed run leaves no file.
// A machine whose text outgrows the first buffer is swept too: the larger
// buffer can fail as well.
TEST_F(CaptureTest, EveryAllocationFailureEndsCleanly) {
  std::string Scenario;
  ASSERT_TRUE(ReadWholeFile(TOLVEK_SCENARIOS_DIR "/accel-hcx.scn", Scenario));
  std::string Large;
  for (int Index = 0; Index < 4; Index++) {
    Large += LargestController(Index, true);
  }
  for (const std::string& World : {Scenario, Large}) {
    FailAllocation = 0;
    SweepAllocations(World);
  }
}

void CaptureTest::SweepAllocations(const std::string& Scenario) {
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
    // Past the shell's argument conversion (EFI_OUT_OF_RESOURCES, no text),
    // the run says that memory ran out: never that there is no driver. The
    // one allocation that is the shell's own, the device path it makes of
    // the name, fails as the shell answers it: with no path at all.
    if (Result.ExitCode == 2) {
      const std::string OutOfMemory =
          "ERROR: The configuration could not be captured (out of memory).  Nothing was written.\r\n";
      const std::string ShellFailed =
          "ERROR: Could not write " + Path + ": the shell finds no file system for it.  Nothing was written.\r\n";
      EXPECT_TRUE(Result.Output == OutOfMemory || Result.Output == ShellFailed)
          << "allocation " << N << ": " << Result.Output;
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

// The same call after more queries than the driver's call log keeps: the
// capture asks every strip size and typed id, so its runs are that long.
EFI_STATUS EFIAPI AsksAtLengthThenClearsASelection(EFI_HANDLE Image, EFI_SYSTEM_TABLE* SystemTable) {
  VOID* Interface = nullptr;
  if (EFI_ERROR(SystemTable->BootServices->LocateProtocol(&gRaidConfigProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_FOUND;
  }
  for (UINT32 Call = 0; Call < SIM_CALL_LOG_SIZE; Call++) {
    (void)static_cast<RAID_CONFIG_PROTOCOL*>(Interface)->GetDiskCount();
  }
  (void)static_cast<RAID_CONFIG_PROTOCOL*>(Interface)->SetDiskSelection(0, 0, 0);
  return EFI_SUCCESS;
}

TEST(CaptureHost, AChangingCallPastTheCallLogIsRefusedToo) {
  HOST_RUN_REQUEST Request;
  Request.Entry = AsksAtLengthThenClearsASelection;
  Request.QueryOnly = true;
  HOST_RUN_RESULT Result = HostRunCapture(Request);
  EXPECT_EQ(Result.ExitCode, HOST_EXIT_INVARIANT_BROKEN);
  EXPECT_EQ(Result.Error, "1 changing operation call(s) past the end of the call log ran in a run that may only ask\n");
}

TEST(CaptureHost, ARunThatMayOnlyAskRefusesAnyChangingCall) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ClearsASelection;
  Request.QueryOnly = true;
  HOST_RUN_RESULT Result = HostRunCapture(Request);
  EXPECT_EQ(Result.ExitCode, HOST_EXIT_INVARIANT_BROKEN);
  EXPECT_EQ(Result.Error, "SetDiskSelection (driver call 1) ran in a run that may only ask\n");
  Request.QueryOnly = false;
  EXPECT_EQ(HostRunCapture(Request).ExitCode, 0);
}

}  // namespace
