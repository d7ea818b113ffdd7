// The capture's file names as a user types them in the shell: a mapped file
// system (FS1:\dir\file), a name relative to the shell's current folder,
// the names that cannot be a file, a write-protected medium (the image
// started from a CD), and the legacy shell, which keeps the image's folder.
// The image's volume (FS0:) is the host's root, FS1: a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/host_image_runs.h"
#include "capture/capture.h"
#include "case_file.h"

namespace {

class CapturePathTest : public testing::Test {
 protected:
  void SetUp() override {
    char Pattern[] = "/tmp/capture-paths-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    Base = Pattern;
    Second = Base + "/fs1";
    Here = Base + "/here";
    std::filesystem::create_directories(Second + "/captures");
    std::filesystem::create_directories(Here);
    Old = std::filesystem::current_path();
    std::filesystem::current_path(Here);  // where the image lies and FS0:'s current folder
  }
  void TearDown() override {
    std::filesystem::current_path(Old);
    std::filesystem::remove_all(Base);
  }

  HOST_RUN_REQUEST Request(std::vector<std::string> Args) {
    HOST_RUN_REQUEST Request;
    Request.Args = std::move(Args);
    Request.QueryOnly = true;
    Request.SecondVolumeRoot = Second;
    return Request;
  }

  // The file as a capture of the default scenario writes it.
  std::string Expected() {
    HOST_RUN_RESULT Result = HostRunCapture(Request({Base + "/expected.scn"}));
    std::string Text;
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(ReadWholeFile(Base + "/expected.scn", Text));
    std::filesystem::remove(Base + "/expected.scn");
    return Text;
  }

  // Every file below Base, as paths relative to it.
  std::vector<std::string> Files() {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Base)) {
      if (Entry.is_regular_file()) {
        Names.push_back(std::filesystem::relative(Entry.path(), Base).string());
      }
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  std::string Base, Second, Here;
  std::filesystem::path Old;
};

// Where each kind of name lands, from an image whose own volume is
// write-protected (a CD): a mapped file system in any letter case, the
// current folder (also a root, where the shell joins "FS1:\" and the name
// with a second separator), a leading separator from the current file
// system's root, and a map name with no separator after it.
TEST_F(CapturePathTest, ShellNamesLandWhereTheShellWouldPutThem) {
  const std::string Text = Expected();
  struct {
    const char* Folder;
    const char* Name;
    const char* File;
  } const Cases[] = {
      {"FS0:\\", "FS1:\\captures\\m7.scn", "fs1/captures/m7.scn"},
      {"FS0:\\", "fs1:/captures/m7.scn", "fs1/captures/m7.scn"},
      {"FS1:\\captures", "m7.scn", "fs1/captures/m7.scn"},
      {"FS1:\\", "m7.scn", "fs1/m7.scn"},
      {"FS1:\\", "captures\\m7.scn", "fs1/captures/m7.scn"},
      {"FS1:\\captures", "\\m7.scn", "fs1/m7.scn"},
      {"FS1:\\captures", "FS1:m7.scn", "fs1/m7.scn"},
      {"FS1:\\captures", "FS1:\\captures\\..\\m7.scn", "fs1/m7.scn"},
      {"FS1:\\captures", ".\\m7.scn", "fs1/captures/m7.scn"},
  };
  for (const auto& Case : Cases) {
    std::string Where = std::string(Case.Folder) + " " + Case.Name;
    HOST_RUN_REQUEST Run = Request({Case.Name});
    Run.ShellCurrentFolder = Case.Folder;
    Run.VolumeReadOnly = true;
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "") << Where;
    EXPECT_EQ(Result.ExitCode, 0) << Where;
    EXPECT_EQ(Result.Output, std::string("Captured 1 driver instance into ") + Case.Name + "\r\n") << Where;
    std::string Written;
    EXPECT_TRUE(ReadWholeFile(Base + "/" + Case.File, Written)) << Where;
    EXPECT_EQ(Written, Text) << Where;
    EXPECT_EQ(Files(), std::vector<std::string>{Case.File}) << Where;
    std::filesystem::remove(Base + "/" + Case.File);
  }
}

// Names the shell cannot place or that cannot be a file are refused before
// the driver is asked anything, and nothing is written.
TEST_F(CapturePathTest, NamesThatCannotBeAFileAreRefusedFirst) {
  struct {
    std::vector<std::string> Args;
    std::string Output;
  } const Cases[] = {
      {{"FS1:\\captures\\\\m7.scn"}, "ERROR: FS1:\\captures\\\\m7.scn is not a file name.  Nothing was written.\r\n"},
      {{"captures//m7.scn"}, "ERROR: captures//m7.scn is not a file name.  Nothing was written.\r\n"},
      {{"\\\\m7.scn"}, "ERROR: \\\\m7.scn is not a file name.  Nothing was written.\r\n"},
      {{"FS1:\\captures\\\\"}, "ERROR: FS1:\\captures\\\\capture.scn is not a file name.  Nothing was written.\r\n"},
      {{"FS7:\\m7.scn"},
       "ERROR: Could not write FS7:\\m7.scn: no file system is mapped as FS7:.  Nothing was written.\r\n"},
      {{"C:\\m7.scn"}, "ERROR: Could not write C:\\m7.scn: no file system is mapped as C:.  Nothing was written.\r\n"},
      {{"FS1:\\nowhere\\m7.scn"},
       "ERROR: Could not write FS1:\\nowhere\\m7.scn: its folder does not exist.  Nothing was written.\r\n"},
      {{"FS1:\\captures"}, "ERROR: Could not write FS1:\\captures: it is a folder.  Nothing was written.\r\n"},
      {{"/O", "FS1:\\captures"}, "ERROR: Could not write FS1:\\captures: it is a folder.  Nothing was written.\r\n"},
      // A name longer than a path can be, shown cut in the middle.
      {{std::string(300, 'a')},
       "ERROR: " + std::string(58, 'a') + "..." + std::string(59, 'a') + " is not a file name.  Nothing was written.\r\n"},
      {{"FS1:\\" + std::string(300, 'a')},
       "ERROR: FS1:\\" + std::string(53, 'a') + "..." + std::string(59, 'a') +
           " is not a file name.  Nothing was written.\r\n"},
      // A map name longer than any the shell gives, and the longest one held.
      {{"ABCDEFGHIJKLMNO:\\x.scn"}, "ERROR: ABCDEFGHIJKLMNO:\\x.scn is not a file name.  Nothing was written.\r\n"},
      {{"ABCDEFGHIJKLMN:\\x.scn"},
       "ERROR: Could not write ABCDEFGHIJKLMN:\\x.scn: no file system is mapped as ABCDEFGHIJKLMN:.  Nothing was "
       "written.\r\n"},
      // Above the volume's root, which the file system refuses.
      {{"FS1:\\..\\m7.scn"},
       "ERROR: Could not write FS1:\\..\\m7.scn: its folder does not exist.  Nothing was written.\r\n"},
      {{"..\\m7.scn"}, "ERROR: Could not write ..\\m7.scn: its folder does not exist.  Nothing was written.\r\n"},
      {{"FS1:\\captures\\..\\..\\m7.scn"},
       "ERROR: Could not write FS1:\\captures\\..\\..\\m7.scn: its folder does not exist.  Nothing was written.\r\n"},
      // A folder's name too long to take the default name.
      {{"FS1:\\" + std::string(250, 'd') + "\\"},
       "ERROR: FS1:\\" + std::string(53, 'd') + "..." + std::string(58, 'd') +
           "\\ is not a file name.  Nothing was written.\r\n"},
  };
  for (const auto& Case : Cases) {
    HOST_RUN_REQUEST Run = Request(Case.Args);
    Run.ShellCurrentFolder = "FS1:\\";
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "") << Case.Args.back();
    EXPECT_EQ(Result.ExitCode, 2) << Case.Args.back();
    EXPECT_EQ(Result.Output, Case.Output);
    EXPECT_TRUE(Result.Calls.empty()) << Case.Args.back();
    EXPECT_EQ(Files(), std::vector<std::string>{}) << Case.Args.back();
    EXPECT_TRUE(std::filesystem::is_directory(Second + "/captures")) << Case.Args.back();
  }
}

// A write-protected medium, named by its map or by the current folder:
// the reason, a failure status, and nothing on either volume.
TEST_F(CapturePathTest, AWriteProtectedMediumSaysSoAndLeavesNothing) {
  struct {
    const char* Folder;
    const char* Name;
    bool SecondReadOnly;
  } const Cases[] = {
      {"FS0:\\", "FS1:\\captures\\m7.scn", true},
      {"FS1:\\captures", "m7.scn", true},
      {"", "m7.scn", false},  // FS0:, the image's own folder: the CD itself
  };
  for (const auto& Case : Cases) {
    HOST_RUN_REQUEST Run = Request({Case.Name});
    Run.ShellCurrentFolder = Case.Folder;
    Run.VolumeReadOnly = true;
    Run.SecondVolumeReadOnly = Case.SecondReadOnly;
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "") << Case.Name;
    EXPECT_EQ(Result.ExitCode, 2) << Case.Name;
    EXPECT_EQ(Result.Output,
              std::string("ERROR: Could not write ") + Case.Name + " (EFI_WRITE_PROTECTED).  Nothing was written.\r\n" +
                  "       Its volume is read-only: name a folder on a writable volume instead,\r\n"
                  "       such as FS1:\\ or FS1:\\captures\\ (map -r lists the volumes).\r\n");
    EXPECT_EQ(Files(), std::vector<std::string>{}) << Case.Name;
  }
}

// A name that is a volume or a folder (it ends in ':' or a separator) takes
// the name a capture without one takes, inside it: from a write-protected
// medium too, so a CD's capture keeps the machine's name.
TEST_F(CapturePathTest, AVolumeOrAFolderTakesTheDefaultNameInside) {
  struct {
    const char* Folder;
    const char* Name;
    const char* Serial;  // the machine's; null: none
    const char* Shown;
    const char* File;
  } const Cases[] = {
      {"FS0:\\", "FS1:", nullptr, "FS1:\\capture.scn", "fs1/capture.scn"},
      {"FS0:\\", "fs1:\\", nullptr, "fs1:\\capture.scn", "fs1/capture.scn"},
      {"FS0:\\", "FS1:\\captures\\", nullptr, "FS1:\\captures\\capture.scn", "fs1/captures/capture.scn"},
      {"FS0:\\", "FS1:/captures/", "SN-0042/7", "FS1:/captures/SN-0042_7.scn", "fs1/captures/SN-0042_7.scn"},
      {"FS0:\\", "FS1:", "CON", "FS1:\\_CON.scn", "fs1/_CON.scn"},
      {"FS1:\\captures", "\\", nullptr, "\\capture.scn", "fs1/capture.scn"},
      {"FS1:\\captures", ".\\", "SN-0042", ".\\SN-0042.scn", "fs1/captures/SN-0042.scn"},
      {"FS1:\\captures", "..\\", nullptr, "..\\capture.scn", "fs1/capture.scn"},
      {"FS1:\\", "captures\\", nullptr, "captures\\capture.scn", "fs1/captures/capture.scn"},
  };
  for (const auto& Case : Cases) {
    std::string Where = std::string(Case.Folder) + " " + Case.Name;
    HOST_RUN_REQUEST Run = Request({Case.Name});
    if (Case.Serial != nullptr) {
      Run.ScenarioText = std::string(gSimDefaultScenario) + "\n[machine]\nserial = \"" + Case.Serial + "\"\n";
    }
    Run.ShellCurrentFolder = Case.Folder;
    Run.VolumeReadOnly = true;
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "") << Where;
    EXPECT_EQ(Result.ExitCode, 0) << Where;
    EXPECT_EQ(Result.Output, std::string("Captured 1 driver instance into ") + Case.Shown + "\r\n") << Where;
    EXPECT_EQ(Files(), std::vector<std::string>{Case.File}) << Where;
    std::filesystem::remove(Base + "/" + Case.File);
  }
  // A folder that is not there is named with the name the capture took.
  HOST_RUN_RESULT Missing = HostRunCapture(Request({"FS1:\\nowhere\\"}));
  EXPECT_EQ(Missing.ExitCode, 2);
  EXPECT_EQ(Missing.Output,
            "ERROR: Could not write FS1:\\nowhere\\capture.scn: its folder does not exist.  Nothing was written.\r\n");
  EXPECT_TRUE(Missing.Calls.empty());
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// However long the name, every line that names it ends with CR LF and fits
// the console's line: a name longer than 120 characters is shown cut in the
// middle, "..." between its start and its end. The file keeps its name.
TEST_F(CapturePathTest, EveryLineEndsWhateverTheNamesLength) {
  const std::string Leaf = std::string(196, 'n') + ".scn";
  const std::string Shown = "FS1:\\captures\\" + std::string(44, 'n') + "..." + std::string(55, 'n') + ".scn";
  HOST_RUN_RESULT Written = HostRunCapture(Request({"FS1:\\captures\\" + Leaf}));
  EXPECT_EQ(Written.Error, "");
  EXPECT_EQ(Written.ExitCode, 0);
  EXPECT_EQ(Written.Output, "Captured 1 driver instance into " + Shown + "\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"fs1/captures/" + Leaf});
  HOST_RUN_RESULT There = HostRunCapture(Request({"FS1:\\captures\\" + Leaf}));
  EXPECT_EQ(There.ExitCode, 2);
  EXPECT_EQ(There.Output, "ERROR: " + Shown + " already exists.  Use /O to overwrite it.\r\n");
  HOST_RUN_RESULT Nowhere = HostRunCapture(Request({"FS1:\\nowhere\\" + Leaf}));
  EXPECT_EQ(Nowhere.ExitCode, 2);
  EXPECT_EQ(Nowhere.Output, "ERROR: Could not write FS1:\\nowhere\\" + std::string(45, 'n') + "..." +
                                std::string(55, 'n') + ".scn: its folder does not exist.  Nothing was written.\r\n");
  for (const std::string& Output : {Written.Output, There.Output, Nowhere.Output}) {
    EXPECT_LT(Output.size(), 256u) << Output;
  }
}

// The file calls failing as firmware may fail them: a GetInfo that fails
// makes no existing file a folder (the name is refused as there, or the
// rename, which needs GetInfo, fails with its status), and a write that
// fails with EFI_NOT_FOUND while the folder is there names the status, not
// a missing folder. Nothing is left behind.
TEST_F(CapturePathTest, FailingFileCallsAreSaidAsTheyFail) {
  struct {
    EFI_STATUS GetInfo;
    EFI_STATUS Write;
    bool Existing;
    std::string Output;
  } const Cases[] = {
      {EFI_DEVICE_ERROR, EFI_SUCCESS, true,
       "ERROR: FS1:\\captures\\m7.scn already exists.  Use /O to overwrite it.\r\n"},
      {EFI_DEVICE_ERROR, EFI_SUCCESS, false,
       "ERROR: Could not write FS1:\\captures\\m7.scn (EFI_DEVICE_ERROR).  Nothing was written.\r\n"},
      {EFI_SUCCESS, EFI_NOT_FOUND, false,
       "ERROR: Could not write FS1:\\captures\\m7.scn (EFI_NOT_FOUND).  Nothing was written.\r\n"},
      {EFI_SUCCESS, EFI_DEVICE_ERROR, false,
       "ERROR: Could not write FS1:\\captures\\m7.scn (EFI_DEVICE_ERROR).  Nothing was written.\r\n"},
      {EFI_SUCCESS, EFI_WRITE_PROTECTED, false,
       "ERROR: Could not write FS1:\\captures\\m7.scn (EFI_WRITE_PROTECTED).  Nothing was written.\r\n"
       "       Its volume is read-only: name a folder on a writable volume instead,\r\n"
       "       such as FS1:\\ or FS1:\\captures\\ (map -r lists the volumes).\r\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Output);
    std::vector<std::string> Left;
    if (Case.Existing) {
      std::FILE* File = std::fopen((Second + "/captures/m7.scn").c_str(), "wb");
      std::fputs(kCaptureFirstLine, File);
      std::fclose(File);
      Left.push_back("fs1/captures/m7.scn");
    }
    HOST_RUN_REQUEST Run = Request({"FS1:\\captures\\m7.scn"});
    Run.VolumeGetInfoFailure = Case.GetInfo;
    Run.VolumeWriteFailure = Case.Write;
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_EQ(Result.Output, Case.Output);
    EXPECT_EQ(Files(), Left);
    std::filesystem::remove(Second + "/captures/m7.scn");
  }
}

// An existing file on another file system needs /O as one beside the image.
TEST_F(CapturePathTest, AnExistingFileOnAMappedFileSystemNeedsTheOverwriteOption) {
  const std::string Text = Expected();
  std::FILE* File = std::fopen((Second + "/captures/m7.scn").c_str(), "wb");
  std::fputs(kCaptureFirstLine, File);  // an earlier capture, which /O replaces
  std::fclose(File);
  HOST_RUN_RESULT Refused = HostRunCapture(Request({"FS1:\\captures\\m7.scn"}));
  EXPECT_EQ(Refused.ExitCode, 2);
  EXPECT_EQ(Refused.Output, "ERROR: FS1:\\captures\\m7.scn already exists.  Use /O to overwrite it.\r\n");
  EXPECT_TRUE(Refused.Calls.empty());
  HOST_RUN_RESULT Replaced = HostRunCapture(Request({"/O", "FS1:\\captures\\m7.scn"}));
  EXPECT_EQ(Replaced.ExitCode, 0);
  std::string Written;
  EXPECT_TRUE(ReadWholeFile(Second + "/captures/m7.scn", Written));
  EXPECT_EQ(Written, Text);
  EXPECT_EQ(Files(), std::vector<std::string>{"fs1/captures/m7.scn"});
}

// Firmware that renames nothing, whatever it answers (U-Boot's UEFI says
// EFI_ACCESS_DENIED, another may say EFI_UNSUPPORTED): the same bytes
// under the name, no temporary file left; on a mapped file system too.
TEST_F(CapturePathTest, ARefusedRenameGivesTheSameFileWhateverTheRefusal) {
  const std::string Text = Expected();
  for (EFI_STATUS Refusal : {EFI_ACCESS_DENIED, EFI_UNSUPPORTED}) {
    for (const char* Name : {"FS1:\\captures\\m7.scn", "m7.scn"}) {
      HOST_RUN_REQUEST Run = Request({Name});
      Run.VolumeRefusesRename = true;
      Run.VolumeRenameRefusal = Refusal;
      HOST_RUN_RESULT Result = HostRunCapture(Run);
      std::string Where = std::string(Name) + (Refusal == EFI_UNSUPPORTED ? " unsupported" : " denied");
      EXPECT_EQ(Result.Error, "") << Where;
      EXPECT_EQ(Result.ExitCode, 0) << Where;
      EXPECT_EQ(Result.Output, std::string("Captured 1 driver instance into ") + Name + "\r\n") << Where;
      std::string File = Name[0] == 'F' ? "fs1/captures/m7.scn" : "here/m7.scn";
      std::string Written;
      EXPECT_TRUE(ReadWholeFile(Base + "/" + File, Written)) << Where;
      EXPECT_EQ(Written, Text) << Where;
      EXPECT_EQ(Files(), std::vector<std::string>{File}) << Where;
      std::filesystem::remove(Base + "/" + File);
    }
  }
}

// Where the shell gives no current folder, or is the legacy one, or no
// name is given, a name without a volume stays beside the image (in the
// test's folder, "here"); the legacy shell refuses a volume's name.
TEST_F(CapturePathTest, WithoutTheShellsFolderNamesStayBesideTheImage) {
  struct {
    const char* Shell;
    bool HasFolder;
    std::vector<std::string> Args;
    int ExitCode;
    std::string Output;
    std::string File;
  } const Cases[] = {
      {"parameters", false, {"m7.scn"}, 0, "Captured 1 driver instance into m7.scn\r\n", "here/m7.scn"},
      {"parameters", false, {"FS1:\\m7.scn"}, 0, "Captured 1 driver instance into FS1:\\m7.scn\r\n", "fs1/m7.scn"},
      {"parameters", true, {}, 0, "Captured 1 driver instance into capture.scn\r\n", "here/capture.scn"},
      {"interface", true, {"m7.scn"}, 0, "Captured 1 driver instance into m7.scn\r\n", "here/m7.scn"},
      {"interface",
       true,
       {"FS1:\\m7.scn"},
       2,
       "ERROR: FS1:\\m7.scn is not a file name on the volume of RaidCapture.efi.  Nothing was written.\r\n",
       ""},
      {"interface",
       true,
       {"a\\\\m7.scn"},
       2,
       "ERROR: a\\\\m7.scn is not a file name on the volume of RaidCapture.efi.  Nothing was written.\r\n",
       ""},
      // A folder's name beside the image is no file's name, whether the
      // folder is there or not.
      {"interface",
       true,
       {"sub\\"},
       2,
       "ERROR: sub\\ is not a file name on the volume of RaidCapture.efi.  Nothing was written.\r\n",
       ""},
      {"parameters",
       false,
       {"sub/"},
       2,
       "ERROR: sub/ is not a file name on the volume of RaidCapture.efi.  Nothing was written.\r\n",
       ""},
  };
  for (const auto& Case : Cases) {
    std::string Where = std::string(Case.Shell) + " " + Case.Output;
    HOST_RUN_REQUEST Run = Request(Case.Args);
    Run.ScenarioText = gSimDefaultScenario;
    Run.ScenarioText.replace(Run.ScenarioText.find("shell = parameters"), 18, std::string("shell = ") + Case.Shell);
    Run.ShellCurrentFolder = "FS1:\\captures";
    Run.ShellHasCurrentFolder = Case.HasFolder;
    HOST_RUN_RESULT Result = HostRunCapture(Run);
    EXPECT_EQ(Result.Error, "") << Where;
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Where;
    EXPECT_EQ(Result.Output, Case.Output) << Where;
    EXPECT_EQ(Files(), Case.File.empty() ? std::vector<std::string>{} : std::vector<std::string>{Case.File}) << Where;
    if (!Case.File.empty()) {
      std::filesystem::remove(Base + "/" + Case.File);
    }
  }
}

}  // namespace
