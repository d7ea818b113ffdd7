// The capture written to the console (the name "-"): the file's text, line
// for line, between a begin and an end line that name the machine and carry
// the text's byte count and CRC-32; what else the capture prints stays as
// it is for a file, and nothing is written to any volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "capture/capture.h"
#include "capture_folder.h"
#include "case_file.h"
#include "host/host_image_runs.h"

namespace {

class CaptureConsoleTest : public CaptureInFolderTest {
 protected:
  void SetUp() override {
    CaptureInFolderTest::SetUp();
    Path = Folder + "/machine.scn";
  }

  // The file a capture of Scenario writes, and what that run printed after
  // writing it (its first line names the file).
  std::string FileCapture(const std::string& Scenario, std::string* After, int* ExitCode) {
    std::filesystem::remove(Path);
    HOST_RUN_RESULT Result = Run({Path}, Scenario);
    std::string Text;
    EXPECT_TRUE(ReadWholeFile(Path, Text));
    std::filesystem::remove(Path);
    std::string Named = "Captured ";
    *After = Result.Output.substr(Result.Output.find(Named));
    *ExitCode = Result.ExitCode;
    return Text;
  }

  std::string Path;
};

std::string Scenario(const char* Name) {
  std::string Text;
  EXPECT_TRUE(ReadWholeFile(std::string(TOLVEK_SCENARIOS_DIR) + "/" + Name, Text)) << Name;
  return Text;
}

std::string WithCrLf(const std::string& Text) {
  std::string Out;
  for (char Char : Text) {
    Out += Char == '\n' ? std::string("\r\n") : std::string(1, Char);
  }
  return Out;
}

std::string Frame(const char* Which, const std::string& Machine, const std::string& Text) {
  char Tail[64];
  std::snprintf(Tail, sizeof(Tail), " bytes %zu crc32 %08x\r\n", Text.size(),
                CaptureCrc32(Text.data(), Text.size()));
  return std::string("### RaidCapture ") + Which + ": " + Machine + Tail;
}

TEST(CaptureCrc32, IsTheOneZlibComputes) {
  EXPECT_EQ(CaptureCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(CaptureCrc32("", 0), 0u);
  EXPECT_EQ(CaptureCrc32("a", 1), 0xE8B7BE43u);
}

// Each world's capture to the console is its file between the frames; the
// frames name the machine as its [machine] section does, a text it did not
// give as none; the lines after the frames and the status are the file's.
TEST_F(CaptureConsoleTest, CarriesTheFileBetweenItsFrames) {
  struct {
    const char* Name;
    std::string World;
    const char* Machine;
  } const Cases[] = {
      {"a named machine", Scenario("fleet/new.scn"), "serial \"CVN2240-0117\" product \"CR-2240, rev B\""},
      {"no serial number", Scenario("fleet/no-serial.scn"), nullptr},
      {"no SMBIOS table", "[firmware]\nsmbios = none\n", "serial none product none"},
      {"two instances", Scenario("two-instances.scn"), nullptr},
      {"no instance named SATA", "[instance 0]\nname = \"AHCI\"\n[disk 0]\n", nullptr},
      {"an answer the format cannot hold", "[instance 0]\npin GetDiskTypeText = text \"Hard\x01Disk\"\n[disk 0]\n",
       nullptr},
  };
  for (const auto& Case : Cases) {
    std::string After;
    int ExitCode = 0;
    std::string Text = FileCapture(Case.World, &After, &ExitCode);
    ASSERT_FALSE(Text.empty()) << Case.Name;
    EXPECT_EQ(Text.back(), '\n') << Case.Name << ": the last line ends like the others";
    HOST_RUN_RESULT Result = Run({"-"}, Case.World);
    EXPECT_EQ(Result.Error, "") << Case.Name;
    EXPECT_EQ(Result.ExitCode, ExitCode) << Case.Name;
    std::string Begin = Result.Output.substr(0, Result.Output.find("\r\n") + 2);
    std::string Machine = Case.Machine != nullptr ? Case.Machine : Begin.substr(23, Begin.find(" bytes ") - 23);
    std::string Expected = Frame("begin", Machine, Text) + WithCrLf(Text) + Frame("end", Machine, Text);
    // The lines after name the console where they name the file.
    for (size_t At = After.find(Path); At != std::string::npos; At = After.find(Path)) {
      After.replace(At, Path.size(), "-");
    }
    EXPECT_EQ(Result.Output, Expected + After) << Case.Name;
    EXPECT_TRUE(std::filesystem::is_empty(Folder)) << Case.Name;
  }
}

// The name - is no option, with /O or not; "-" twice is two names, and an
// option that starts with '-' stays one.
TEST_F(CaptureConsoleTest, TheNameIsNoOption) {
  std::string World = Scenario("default.scn");
  std::string Plain = Run({"-"}, World).Output;
  EXPECT_EQ(Run({"/O", "-"}, World).Output, Plain);
  EXPECT_EQ(Run({"-", "/o"}, World).Output, Plain);
  for (const auto& Line : std::vector<std::vector<std::string>>{{"-", "-"}, {"-", "b.scn"}, {"-Z"}, {"-", "-x"}}) {
    HOST_RUN_RESULT Result = Run(Line, World);
    EXPECT_EQ(Result.ExitCode, 2) << Line.size();
    EXPECT_EQ(Result.Output, "ERROR: Invalid Command Line. Specify option \"/?\" for help.\r\n");
  }
}

TEST_F(CaptureConsoleTest, NoDriverPrintsNoFrames) {
  HOST_RUN_RESULT Result = Run({"-"}, "[instance 0]\npresent = no\n");
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_EQ(Result.Output, "ERROR: No RAID driver found: there is nothing to capture.  Nothing was written.\r\n");
}

// A character a serial console does not carry is written as it is (the
// host's console keeps it, as the shell's > does) and the run says so.
TEST_F(CaptureConsoleTest, ACharacterBeyondAsciiIsSaid) {
  std::string World = std::string(gSimDefaultScenario) + "\n[disk 0]\nmodel = \"Caf\xE9 \xF0 Disk\"\n";
  std::string After;
  int ExitCode = 0;
  std::string Text = FileCapture(World, &After, &ExitCode);
  HOST_RUN_RESULT Result = Run({"-"}, World);
  EXPECT_EQ(Result.ExitCode, ExitCode);
  std::string Machine = "serial none product none";
  EXPECT_EQ(Result.Output, Frame("begin", Machine, Text) + WithCrLf(Text) + Frame("end", Machine, Text) +
                               "WARNING: 2 characters of the capture lie beyond printable ASCII, which a serial\r\n"
                               "         console shows as '?': write it to a file if its log cannot keep them.\r\n"
                               "Captured 1 driver instance into -\r\n");
}

}  // namespace
