// The machine a capture names, on the host firmware: the SMBIOS system
// record, the firmware's vendor, revision and clock, and the capture's
// version, in the opening comments and the [machine] section; every world
// without them (no table, no system record, empty fields, a failing clock)
// and every broken table gives the word none and the reason; the file name
// a capture without one takes from a usable serial number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/host_image_runs.h"
#include "capture_folder.h"
#include "case_file.h"

namespace {

// Runs the capture on worlds written as scenario text and compares what it writes and prints with
// literal expectations. The table test passes each case's world to Capture, then cuts the
// resulting file into its opening comments and its named sections with Comments and Section. It
// feeds that file back as a world to see that the machine section survives. The file name test
// passes no arguments, so the name can come only from the world's serial. Tests share the
// fixture's folder, so a file left by one run matters to the next.
const char kMachine[] =
    "[machine]\n"
    "manufacturer = \"Tolvek Labs\"\n"
    "product = \"Rack R7\"\n"
    "serial = \"SN-0042\"\n"
    "uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n"
    "firmware_vendor = \"EDK II\"\n"
    "firmware_revision = 0x10000\n"
    "captured = 2026-12-25 01:30:07\n"
    "capture_version = \"15.8.0.3109\"\n";

class CaptureMachineTest : public CaptureInFolderTest {
 protected:
  // The capture of a world, written to machine.scn.
  std::string Capture(const std::string& Scenario) {
    // /O is needed because a test captures several times into the same machine.scn, and a second
    // run without it would be refused.
    HOST_RUN_RESULT Result = Run({"/O", Folder + "/machine.scn"}, Scenario);
    // These are EXPECTs because ASSERT works only in functions that return void. A failed run
    // therefore goes on to the read below.
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
    std::string Text;
    // An unreadable file comes back as "(none)", so the caller's comparisons fail with a visible
    // text instead of stopping the loop.
    return ReadWholeFile(Folder + "/machine.scn", Text) ? Text : "(none)";
  }
};

// The lines between the file's first line and "# Rehearse": the identity.
std::string Comments(const std::string& Capture) {
  // With no newline, as in "(none)", find gives npos and adding 1 wraps to 0, so the cut starts at
  // the beginning and the whole text is compared.
  size_t Start = Capture.find('\n') + 1;
  return Capture.substr(Start, Capture.find("# Rehearse") - Start);
}

// The header must have a newline on both sides, so the same words inside a longer line do not
// match, nor does a header on the very first line.
std::string Section(const std::string& Capture, const std::string& Header) {
  size_t Start = Capture.find("\n" + Header + "\n");
  if (Start == std::string::npos) {
    return "(none)";
  }
  // The length keeps the last line's newline but not the blank line after it. In "x\n[a]\nb\n\n",
  // Start is 1 and the blank line is found at 7, so 6 characters from index 2 give "[a]\nb\n". A
  // section that ends the file without a blank line runs to the end of the text.
  return Capture.substr(Start + 1, Capture.find("\n\n", Start + 1) - Start);
}

// What the host firmware reports when a world sets no vendor, revision or clock. The version is
// printed even for worlds without a capture_version line, and it also stands in kMachine,
// kFullComments and the failing clock case, so these change together.
const char kHostClock[] = "# Firmware vendor: Tolvek host firmware\n# Firmware revision: 0x1\n"
                          "# Captured: 2000-01-01 00:00:00 (firmware clock) by RaidCapture.efi 15.8.0.3109\n";

// World is the input and the other texts are expected output. A reason for a missing value appears
// only in Comments; Fields has the bare word none.
struct MACHINE_CASE {
  const char* Name;
  std::string World;
  std::string Comments;  // the identity lines
  std::string Fields;    // manufacturer to uuid of [machine]
  const char* Firmware;  // the [firmware] line after pci_device_id, or ""
};

const std::string kFullFields =
    "manufacturer = \"Tolvek Labs\"\nproduct = \"Rack R7\"\nserial = \"SN-0042\"\n"
    "uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n";
// Cases with a missing or broken table reuse the end of this text from its first "# Firmware",
// since vendor, revision and clock are still reported when the SMBIOS identity is not.
const std::string kFullComments =
    "# Manufacturer: Tolvek Labs\n# Product: Rack R7\n# Serial number: SN-0042\n"
    "# UUID: 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n"
    "# Firmware vendor: EDK II\n# Firmware revision: 0x10000\n"
    "# Captured: 2026-12-25 01:30:07 (firmware clock) by RaidCapture.efi 15.8.0.3109\n";
const std::string kNoFields = "manufacturer = none\nproduct = none\nserial = none\nuuid = none\n";

std::string AllNone(const std::string& Why) {
  return "# Manufacturer: none (" + Why + ")\n# Product: none (" + Why + ")\n# Serial number: none (" + Why +
         ")\n# UUID: none (" + Why + ")\n";
}

// Damage is told twice: each of the four fields gives the general reason, and one closing line
// gives the particular one. Even fields that precede the broken record are expected as none.
std::string Damaged(const std::string& Why) {
  return AllNone("the SMBIOS table is damaged") + "# The SMBIOS table is damaged: " + Why +
         "; the identity is not taken from it.\n";
}

// These strings are built at start-up from the constants above, and initialization follows the
// order of definition within a file, so the table must stay below them. A [firmware] section can
// be appended directly to kMachine because that text ends with a newline. Faults differ in reach:
// short_system loses only the UUID and string_index only the serial, while a damaged table loses
// all four fields.
const MACHINE_CASE kCases[] = {
    {"full machine", kMachine, kFullComments, kFullFields, ""},
    {"2.x entry point alone", std::string(kMachine) + "[firmware]\nsmbios = 2.x\n", kFullComments, kFullFields, ""},
    {"3.x entry point alone", std::string(kMachine) + "[firmware]\nsmbios = 3.x\n", kFullComments, kFullFields, ""},
    {"no [machine]: the host firmware without SMBIOS", "[firmware]\n", AllNone("no SMBIOS table") + kHostClock,
     kNoFields, "smbios = none\n"},
    {"no system record", std::string(kMachine) + "[firmware]\nsmbios_table = no_system\n",
     AllNone("the SMBIOS table holds no system record") + kFullComments.substr(kFullComments.find("# Firmware")),
     kNoFields, "smbios_table = no_system\n"},
    {"empty fields", "[machine]\nproduct = \"Rack R7\"\n",
     "# Manufacturer: none (the system record leaves it empty)\n# Product: Rack R7\n"
     "# Serial number: none (the system record leaves it empty)\n# UUID: none (the system record gives none)\n" +
         std::string(kHostClock),
     "manufacturer = none\nproduct = \"Rack R7\"\nserial = none\nuuid = none\n", ""},
    {"a UUID left unset", "[machine]\nuuid = FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n",
     "# Manufacturer: none (the system record leaves it empty)\n# Product: none (the system record leaves it empty)\n"
     "# Serial number: none (the system record leaves it empty)\n# UUID: none (the system record leaves it unset)\n" +
         std::string(kHostClock),
     kNoFields, ""},
    {"an SMBIOS 2.0 system record", std::string(kMachine) + "[firmware]\nsmbios_table = short_system\n",
     "# Manufacturer: Tolvek Labs\n# Product: Rack R7\n# Serial number: SN-0042\n"
     "# UUID: none (the system record is too short to hold one)\n" +
         kFullComments.substr(kFullComments.find("# Firmware")),
     "manufacturer = \"Tolvek Labs\"\nproduct = \"Rack R7\"\nserial = \"SN-0042\"\nuuid = none\n", ""},
    {"a serial the record does not hold", std::string(kMachine) + "[firmware]\nsmbios_table = string_index\n",
     "# Manufacturer: Tolvek Labs\n# Product: Rack R7\n"
     "# Serial number: none (the system record names a string it does not hold)\n"
     "# UUID: 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n" +
         kFullComments.substr(kFullComments.find("# Firmware")),
     "manufacturer = \"Tolvek Labs\"\nproduct = \"Rack R7\"\nserial = none\n"
     "uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n",
     ""},
    {"a record shorter than its header", std::string(kMachine) + "[firmware]\nsmbios_table = bad_length\n",
     Damaged("a record is shorter than its own header") + kFullComments.substr(kFullComments.find("# Firmware")),
     kNoFields, ""},
    {"a record past the end", std::string(kMachine) + "[firmware]\nsmbios_table = past_end\n",
     Damaged("a record runs past the table's end") + kFullComments.substr(kFullComments.find("# Firmware")),
     kNoFields, ""},
    {"strings past the end", std::string(kMachine) + "[firmware]\nsmbios_table = unended_strings\n",
     Damaged("a record's strings run past the table's end") + kFullComments.substr(kFullComments.find("# Firmware")),
     kNoFields, ""},
    {"bad checksums", std::string(kMachine) + "[firmware]\nsmbios_table = bad_checksum\n",
     Damaged("its entry point fails its own checks") + kFullComments.substr(kFullComments.find("# Firmware")),
     kNoFields, ""},
    {"no clock, no vendor", "[machine]\nserial = X1\ncaptured = none\nfirmware_vendor = none\n",
     "# Manufacturer: none (the system record leaves it empty)\n# Product: none (the system record leaves it empty)\n"
     "# Serial number: X1\n# UUID: none (the system record gives none)\n"
     "# Firmware vendor: none (the firmware names no vendor)\n# Firmware revision: 0x1\n"
     "# Captured: none (the firmware clock failed: EFI_DEVICE_ERROR) by RaidCapture.efi 15.8.0.3109\n",
     "manufacturer = none\nproduct = none\nserial = \"X1\"\nuuid = none\n", ""},
    {"a control byte in a text", "[machine]\nmanufacturer = Tolvek\x01Labs\n",
     "# Manufacturer: Tolvek?Labs\n# Product: none (the system record leaves it empty)\n"
     "# Serial number: none (the system record leaves it empty)\n# UUID: none (the system record gives none)\n" +
         std::string(kHostClock) +
         "# Texts are cut at 64 characters; a byte a scenario text cannot hold is written as ?.\n",
     "manufacturer = \"Tolvek?Labs\"\nproduct = none\nserial = none\nuuid = none\n", ""},
};

TEST_F(CaptureMachineTest, NamesTheMachineOrSaysWhyNot) {
  for (const MACHINE_CASE& Case : kCases) {
    // Names the case in any failure below, including those raised inside Capture.
    SCOPED_TRACE(Case.Name);
    std::string Text = Capture(Case.World);
    EXPECT_EQ(Comments(Text), Case.Comments);
    std::string Machine = Section(Text, "[machine]");
    // Only the heading and the four identity fields are compared here, because the cut stops
    // before firmware_vendor. The later fields are covered by the comments and by the second
    // capture.
    EXPECT_EQ(Machine.substr(0, Machine.find("firmware_vendor")), "[machine]\n" + Case.Fields);
    // The section is compared whole, so a stray line fails too. Only the worlds with no table or
    // no system record leave a line here; damaged ones leave none.
    EXPECT_EQ(Section(Text, "[firmware]"), "[firmware]\npci_device_id = 0x7A3C\n" + std::string(Case.Firmware));
    // The capture as a world: the host firmware is the same machine again.
    EXPECT_EQ(Section(Capture(Text), "[machine]"), Machine);
  }
}

TEST_F(CaptureMachineTest, TheMachineSectionIsTheWorldsOwn) {
  std::string Text = Capture(kMachine);
  // Compares the whole section with the input, so field order, quoting and number format must
  // match kMachine exactly, down to the revision written as 0x10000.
  EXPECT_EQ(Section(Text, "[machine]"), kMachine);
}

struct NAME_CASE {
  const char* Serial;  // the [machine] line's value
  const char* File;
};

// Blanks at the ends are dropped and each unusable character inside becomes one '_', so "  SN
// 42/7:x  " gives SN_42_7_x. Serials that are empty, well-known filler, one character repeated, or
// punctuation alone fall back to capture.scn, yet the single letter A is kept.
const NAME_CASE kNames[] = {
    {"SN-0042", "SN-0042.scn"},
    {"\"  SN 42/7:x  \"", "SN_42_7_x.scn"},
    {"A", "A.scn"},
    {"x#%^*?<>|", "x________.scn"},
    {"none", "capture.scn"},
    {"\"   \"", "capture.scn"},
    {"To Be Filled By O.E.M.", "capture.scn"},
    {"default string", "capture.scn"},
    {"System Serial Number", "capture.scn"},
    {"0000000000", "capture.scn"},
    {"XXXXXXXX", "capture.scn"},
    {"-.-", "capture.scn"},
    // Device names, in any letter case and whatever follows their first
    // dot, keep the machine's name behind a '_'; names that only begin
    // like them stay as they are.
    {"CON", "_CON.scn"},
    {"nul", "_nul.scn"},
    {"Aux", "_Aux.scn"},
    {"PRN", "_PRN.scn"},
    {"com1", "_com1.scn"},
    {"COM9", "_COM9.scn"},
    {"LPT1", "_LPT1.scn"},
    {"lpt9", "_lpt9.scn"},
    {"NUL.7", "_NUL.7.scn"},
    {"COM0", "COM0.scn"},
    {"COM10", "COM10.scn"},
    {"LPT", "LPT.scn"},
    {"CONSOLE", "CONSOLE.scn"},
    {"CO", "CO.scn"},
    {"XCON", "XCON.scn"},
    {"CON1", "CON1.scn"},
};

TEST_F(CaptureMachineTest, WithoutAFileNameAUsableSerialNamesTheFile) {
  for (const NAME_CASE& Case : kNames) {
    SCOPED_TRACE(Case.Serial);
    // The serial is pasted in as written, so a table entry that needs its outer blanks kept
    // carries its own quotes.
    HOST_RUN_RESULT Result = Run({}, std::string("[machine]\nserial = ") + Case.Serial + "\n");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Output, std::string("Captured 1 driver instance into ") + Case.File + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(Folder + "/" + Case.File));
    // Several cases end in capture.scn, and without /O a file left from one would make the next
    // run fail. It also clears SN-0042.scn for the check after the loop.
    std::filesystem::remove(Folder + "/" + Case.File);
  }
  // The name is the serial's also when it is there already.
  ASSERT_EQ(Run({}, "[machine]\nserial = SN-0042\n").ExitCode, 0);
  // A second run does not fall back to capture.scn or try another name; it is refused.
  HOST_RUN_RESULT Again = Run({}, "[machine]\nserial = SN-0042\n");
  EXPECT_EQ(Again.ExitCode, 2);
  EXPECT_EQ(Again.Output, "ERROR: SN-0042.scn already exists.  Use /O to overwrite it.\r\n");
  // The refusal comes before the driver is called at all.
  EXPECT_TRUE(Again.Calls.empty());
}

}  // namespace
