// The machine a capture names, from answers no scenario can give: SMBIOS
// entry points and tables given byte for byte (either kind alone, both
// leading to different tables, every version, length and maximum size, the
// records cut short or naming strings they lack), a clock that fails or
// gives impossible dates, a vendor of any length, texts a scenario cannot
// hold, and the placeholder serials boards ship with. Each capture must
// say what it read, or none and why, and the file it writes must load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/host_image_runs.h"
#include "platform/smbios.h"
#include "capture_folder.h"
#include "case_file.h"

namespace {

typedef std::vector<UINT8> BYTES;

UINT8 SumOf(const BYTES& Bytes, size_t From, size_t Length) {
  UINT8 Sum = 0;
  for (size_t I = From; I < From + Length && I < Bytes.size(); I++) {
    Sum = static_cast<UINT8>(Sum + Bytes[I]);
  }
  return Sum;
}

// How an entry point is given: its version, its own length (0: the usual
// one of its kind), the table's size, and how far off each checksum is.
struct ENTRY_SHAPE {
  UINT8 Major = 0;  // 0: 2.8 for a 2.x entry point, 3.0 for a 3.x one
  UINT8 Minor = 0;
  UINT8 Length = 0;
  UINT32 TableSize = 0;     // 2.x: the exact length; 3.x: the maximum (0: the table's byte count)
  UINT16 Records = 0xFFFF;  // 2.x: the number of records
  UINT8 ChecksumOff = 0;
  UINT8 IntermediateOff = 0;
  const char* Anchor = nullptr;              // null: the right one
  const char* IntermediateAnchor = "_DMI_";  // 2.x
  UINT64 Address = 0;                        // 3.x: kept when no table is given
};

// A 2.x entry point for a table at address 0 (the host firmware writes the
// table's address and moves the intermediate checksum with it).
BYTES Entry2(const ENTRY_SHAPE& Shape, size_t TableBytes) {
  BYTES Entry(SMBIOS_ENTRY_POINT_LENGTH, 0);
  UINT8 Length = Shape.Length != 0 ? Shape.Length : SMBIOS_ENTRY_POINT_LENGTH;
  UINT8 Major = Shape.Major != 0 ? Shape.Major : 2;
  UINT8 Minor = Shape.Major != 0 ? Shape.Minor : 8;
  std::memcpy(Entry.data(), Shape.Anchor != nullptr ? Shape.Anchor : "_SM_", 4);
  Entry[offsetof(SMBIOS_ENTRY_POINT, EntryPointLength)] = Length;
  Entry[offsetof(SMBIOS_ENTRY_POINT, MajorVersion)] = Major;
  Entry[offsetof(SMBIOS_ENTRY_POINT, MinorVersion)] = Minor;
  Entry[offsetof(SMBIOS_ENTRY_POINT, MaxStructureSize)] = 0x80;
  std::memcpy(&Entry[offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor)], Shape.IntermediateAnchor, 5);
  UINT32 Size = Shape.TableSize != 0 ? Shape.TableSize : static_cast<UINT32>(TableBytes);
  Entry[offsetof(SMBIOS_ENTRY_POINT, TableLength)] = static_cast<UINT8>(Size);
  Entry[offsetof(SMBIOS_ENTRY_POINT, TableLength) + 1] = static_cast<UINT8>(Size >> 8);
  Entry[offsetof(SMBIOS_ENTRY_POINT, NumberOfStructures)] = static_cast<UINT8>(Shape.Records);
  Entry[offsetof(SMBIOS_ENTRY_POINT, NumberOfStructures) + 1] = static_cast<UINT8>(Shape.Records >> 8);
  // The last byte: outside the checksum of a 2.1 entry point of 0x1E bytes.
  Entry[offsetof(SMBIOS_ENTRY_POINT, BcdRevision)] = static_cast<UINT8>(Major << 4 | Minor);
  size_t Intermediate = offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor);
  Entry[offsetof(SMBIOS_ENTRY_POINT, IntermediateChecksum)] =
      static_cast<UINT8>(0u - SumOf(Entry, Intermediate, SMBIOS_INTERMEDIATE_LENGTH) + Shape.IntermediateOff);
  Entry[offsetof(SMBIOS_ENTRY_POINT, Checksum)] =
      static_cast<UINT8>(0u - SumOf(Entry, 0, Length) + Shape.ChecksumOff);
  return Entry;
}

// A 3.x entry point for a table at address 0, at least 0x18 bytes long
// whatever length it gives.
BYTES Entry3(const ENTRY_SHAPE& Shape, size_t TableBytes) {
  UINT8 Length = Shape.Length != 0 ? Shape.Length : sizeof(SMBIOS3_ENTRY_POINT);
  BYTES Entry(Length > sizeof(SMBIOS3_ENTRY_POINT) ? Length : sizeof(SMBIOS3_ENTRY_POINT), 0);
  std::memcpy(Entry.data(), Shape.Anchor != nullptr ? Shape.Anchor : "_SM3_", 5);
  Entry[offsetof(SMBIOS3_ENTRY_POINT, EntryPointLength)] = Length;
  Entry[offsetof(SMBIOS3_ENTRY_POINT, MajorVersion)] = Shape.Major != 0 ? Shape.Major : 3;
  Entry[offsetof(SMBIOS3_ENTRY_POINT, MinorVersion)] = Shape.Minor;
  Entry[offsetof(SMBIOS3_ENTRY_POINT, EntryPointRevision)] = 1;
  UINT32 Size = Shape.TableSize != 0 ? Shape.TableSize : static_cast<UINT32>(TableBytes);
  for (int I = 0; I < 4; I++) {
    Entry[offsetof(SMBIOS3_ENTRY_POINT, TableMaximumSize) + I] = static_cast<UINT8>(Size >> (8 * I));
  }
  for (int I = 0; I < 8; I++) {
    Entry[offsetof(SMBIOS3_ENTRY_POINT, TableAddress) + I] = static_cast<UINT8>(Shape.Address >> (8 * I));
  }
  Entry[offsetof(SMBIOS3_ENTRY_POINT, Checksum)] =
      static_cast<UINT8>(0u - SumOf(Entry, 0, Length) + Shape.ChecksumOff);
  return Entry;
}

// A record: its header (Type, its length, a handle), the rest of its
// formatted area, then its strings (two NULs when it holds none).
BYTES Record(UINT8 Type, const BYTES& Formatted, const std::vector<std::string>& Strings) {
  BYTES Bytes = {Type, static_cast<UINT8>(4 + Formatted.size()), Type, 0};
  Bytes.insert(Bytes.end(), Formatted.begin(), Formatted.end());
  for (const std::string& Text : Strings) {
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    Bytes.push_back(0);
  }
  Bytes.push_back(0);
  if (Strings.empty()) {
    Bytes.push_back(0);
  }
  return Bytes;
}

const BYTES kUuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// A system record of SMBIOS 2.4 and later (0x1B bytes): manufacturer,
// product and serial strings 1 to 3, the UUID's bytes, a power switch.
BYTES System(const std::string& Maker, const std::string& Product, const std::string& Serial,
             const BYTES& Uuid = kUuid) {
  BYTES Formatted = {1, 2, 0, 3};
  Formatted.insert(Formatted.end(), Uuid.begin(), Uuid.end());
  Formatted.insert(Formatted.end(), {6, 0, 0});
  return Record(SMBIOS_TYPE_SYSTEM_INFORMATION, Formatted, {Maker, Product, Serial});
}

BYTES Bios() { return Record(SMBIOS_TYPE_BIOS_INFORMATION, BYTES(0x12 - 4, 0), {"Tolvek", "1.0"}); }
BYTES End() { return Record(SMBIOS_TYPE_END_OF_TABLE, {}, {}); }

BYTES Table(std::initializer_list<BYTES> Records) {
  BYTES Bytes;
  for (const BYTES& Each : Records) {
    Bytes.insert(Bytes.end(), Each.begin(), Each.end());
  }
  return Bytes;
}

BYTES Usual(const std::string& Product = "Rack R7") {
  return Table({Bios(), System("Tolvek Labs", Product, "SN-0042"), End()});
}

HOST_MACHINE_INPUT With2(const ENTRY_SHAPE& Shape, const BYTES& Bytes) {
  HOST_MACHINE_INPUT Input;
  Input.SmbiosGiven = true;
  Input.Smbios2 = HOST_SMBIOS_INPUT{Entry2(Shape, Bytes.size()), Bytes};
  return Input;
}

HOST_MACHINE_INPUT With3(const ENTRY_SHAPE& Shape, const BYTES& Bytes) {
  HOST_MACHINE_INPUT Input;
  Input.SmbiosGiven = true;
  Input.Smbios3 = HOST_SMBIOS_INPUT{Entry3(Shape, Bytes.size()), Bytes};
  return Input;
}

HOST_MACHINE_INPUT WithBoth(const ENTRY_SHAPE& Shape3, const BYTES& Bytes3, const ENTRY_SHAPE& Shape2,
                            const BYTES& Bytes2) {
  HOST_MACHINE_INPUT Input = With3(Shape3, Bytes3);
  Input.Smbios2 = HOST_SMBIOS_INPUT{Entry2(Shape2, Bytes2.size()), Bytes2};
  return Input;
}

class CaptureIdentityTest : public CaptureInFolderTest {
 protected:
  HOST_RUN_RESULT Run(std::vector<std::string> Args, const HOST_MACHINE_INPUT& Input) {
    HOST_RUN_REQUEST Request;
    Request.Args = std::move(Args);
    Request.QueryOnly = true;
    Request.Machine = Input;
    return HostRunCapture(Request);
  }

  // The capture's opening comments up to "# Rehearse", after checking that
  // the run was clean and that the file it wrote loads as a scenario.
  std::string Comments(const HOST_MACHINE_INPUT& Input) {
    std::string Path = Folder + "/machine.scn";
    HOST_RUN_RESULT Result = Run({"/O", Path}, Input);
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
    std::string Text;
    if (!ReadWholeFile(Path, Text)) {
      return "(no file)";
    }
    SIM_ERROR Error{};
    EXPECT_TRUE(SimLoadScenario(Text.c_str(), Text.size(), "machine.scn", &Error)) << Error.Text << "\n" << Text;
    size_t Start = Text.find('\n') + 1;
    return Text.substr(Start, Text.find("# Rehearse") - Start);
  }
};

std::string Line(const std::string& Label, const std::string& Text) { return "# " + Label + ": " + Text + "\n"; }

std::string None(const std::string& Why) { return "none (" + Why + ")"; }

std::string Identity(const std::string& Maker, const std::string& Product, const std::string& Serial,
                     const std::string& Uuid) {
  return Line("Manufacturer", Maker) + Line("Product", Product) + Line("Serial number", Serial) + Line("UUID", Uuid);
}

std::string AllNone(const std::string& Why) { return Identity(None(Why), None(Why), None(Why), None(Why)); }

std::string Damaged(const std::string& Why) {
  return AllNone("the SMBIOS table is damaged") + "# The SMBIOS table is damaged: " + Why +
         "; the identity is not taken from it.\n";
}

const char kSwappedUuid[] = "33221100-5544-7766-8899-aabbccddeeff";
const char kAltered[] = "# Texts are cut at 64 characters; a byte a scenario text cannot hold is written as ?.\n";

std::string Usual(const std::string& Uuid, const std::string& Product) {
  return Identity("Tolvek Labs", Product, "SN-0042", Uuid);
}

const std::string kHostFirmware =
    "# Firmware vendor: Tolvek host firmware\n# Firmware revision: 0x1\n"
    "# Captured: 2000-01-01 00:00:00 (firmware clock) by RaidCapture.efi 15.8.0.3109\n";

struct SMBIOS_CASE {
  const char* Name;
  HOST_MACHINE_INPUT Input;
  std::string Identity;  // the lines before "# Firmware vendor"
  bool Altered = false;  // the line that says a text was cut or a byte replaced
};

// A system record cut to Length bytes: manufacturer 1, product 2, the
// version and serial fields only when the length holds them (3 and 4).
BYTES ShortSystem(UINT8 Length) {
  BYTES Formatted = {1, 2, 3, 4};
  Formatted.resize(Length - 4);
  return Record(SMBIOS_TYPE_SYSTEM_INFORMATION, Formatted, {"Maker", "Box", "v1", "SN-7"});
}

const std::string kFailsItsChecks = Damaged("its entry point fails its own checks");
const std::string kNoSystem = AllNone("the SMBIOS table holds no system record");
const std::string kTooShort = None("the system record is too short to hold one");
const std::string kLeftEmpty = None("the system record leaves it empty");
const std::string kNotHeld = None("the system record names a string it does not hold");

const std::vector<SMBIOS_CASE>& SmbiosCases() {
  static const std::vector<SMBIOS_CASE> kCases = {
      {"3.x alone", With3({}, Usual()), Usual(kSwappedUuid, "Rack R7")},
      {"2.x alone", With2({}, Usual()), Usual(kSwappedUuid, "Rack R7")},
      // The intermediate checksum covers the bytes from "_DMI_": here the
      // entry point's own checksum is right, the intermediate one is not.
      {"2.x intermediate checksum off", With2({.IntermediateOff = 1}, Usual()), kFailsItsChecks},
      {"2.x checksum off", With2({.ChecksumOff = 0x80}, Usual()), kFailsItsChecks},
      {"2.x intermediate anchor wrong", With2({.IntermediateAnchor = "_DXI_"}, Usual()), kFailsItsChecks},
      {"2.x anchor wrong", With2({.Anchor = "_SN_"}, Usual()), kFailsItsChecks},
      {"2.x without a table address", With2({}, {}), kFailsItsChecks},
      // Early 2.1 tables give 0x1E for the 0x1F bytes they hold: the last
      // byte is outside their checksum.
      {"2.1 entry point of 0x1E bytes", With2({.Major = 2, .Minor = 1, .Length = 0x1E}, Usual()),
       Usual("00112233-4455-6677-8899-aabbccddeeff", "Rack R7")},
      {"2.x entry point of 0x1D bytes", With2({.Length = 0x1D}, Usual()), kFailsItsChecks},
      {"2.x entry point of 0x20 bytes", With2({.Length = 0x20}, Usual()), kFailsItsChecks},
      {"3.x entry point of 0x17 bytes", With3({.Length = 0x17}, Usual()), kFailsItsChecks},
      {"3.x entry point of 0x20 bytes", With3({.Length = 0x20}, Usual()), Usual(kSwappedUuid, "Rack R7")},
      {"3.x entry point of 0x21 bytes", With3({.Length = 0x21}, Usual()), kFailsItsChecks},
      {"3.x checksum off", With3({.ChecksumOff = 1}, Usual()), kFailsItsChecks},
      {"3.x anchor wrong", With3({.Anchor = "_SM3-"}, Usual()), kFailsItsChecks},
      {"3.x without a table address", With3({}, {}), kFailsItsChecks},
      {"3.x table past the end of memory", With3({.TableSize = 0x2000, .Address = ~0ull - 0xFFF}, {}),
       kFailsItsChecks},
      // Both, leading to different tables: the 3.x one is read first, and
      // the 2.x one only when the 3.x entry point fails its checks.
      {"both, different tables", WithBoth({}, Usual("Three"), {}, Usual("Two")), Usual(kSwappedUuid, "Three")},
      {"both, the 3.x one damaged", WithBoth({.ChecksumOff = 1}, Usual("Three"), {}, Usual("Two")),
       Usual(kSwappedUuid, "Two")},
      {"both damaged", WithBoth({.ChecksumOff = 1}, Usual("Three"), {.ChecksumOff = 1}, Usual("Two")),
       kFailsItsChecks},
      // The UUID's first three fields are little-endian from 2.6 on.
      {"UUID of a 2.5 table", With2({.Major = 2, .Minor = 5}, Usual()),
       Usual("00112233-4455-6677-8899-aabbccddeeff", "Rack R7")},
      {"UUID of a 2.6 table", With2({.Major = 2, .Minor = 6}, Usual()), Usual(kSwappedUuid, "Rack R7")},
      {"UUID of a 1.9 table", With2({.Major = 1, .Minor = 9}, Usual()),
       Usual("00112233-4455-6677-8899-aabbccddeeff", "Rack R7")},
      {"UUID of a 3.0 table", With3({.Major = 3, .Minor = 0}, Usual()), Usual(kSwappedUuid, "Rack R7")},
      // The 3.x maximum is only the most the table takes: its end record
      // ends the walk, whatever follows within that size.
      {"3.x maximum past the end record", With3({.TableSize = 0x1000}, Table({Bios(), End()})), kNoSystem},
      {"3.x maximum past the end record, a system record after it",
       With3({.TableSize = 0x1000}, Table({Bios(), End(), System("A", "B", "C")})), kNoSystem},
      // 2.x counts its records: a system record past the count is not read.
      {"2.x record count before the system record", With2({.Records = 1}, Usual()), kNoSystem},
      {"2.x table cut inside the system record's strings",
       With2({.TableSize = static_cast<UINT32>(Bios().size() + 0x1B + 3)}, Usual()),
       Damaged("a record's strings run past the table's end")},
      // Fields past a short record's length are not read: the bytes there
      // are its strings.
      {"system record of 6 bytes", With3({}, Table({ShortSystem(6), End()})),
       Identity("Maker", "Box", kLeftEmpty, kTooShort)},
      {"system record of 7 bytes", With3({}, Table({ShortSystem(7), End()})),
       Identity("Maker", "Box", kLeftEmpty, kTooShort)},
      {"system record of 8 bytes", With3({}, Table({ShortSystem(8), End()})),
       Identity("Maker", "Box", "SN-7", kTooShort)},
      // String numbers count from 1 within the record's own strings.
      {"serial one past the strings",
       With3({}, Table({Record(SMBIOS_TYPE_SYSTEM_INFORMATION, {1, 2, 0, 4}, {"Maker", "Box", "SN-7"}), End()})),
       Identity("Maker", "Box", kNotHeld, kTooShort)},
      {"a string named in a record without strings",
       With3({}, Table({Record(SMBIOS_TYPE_SYSTEM_INFORMATION, {1, 0, 0, 0}, {}), End()})),
       Identity(kNotHeld, kLeftEmpty, kLeftEmpty, kTooShort)},
      // Texts a scenario cannot hold: cut at 64 characters, a double quote
      // written as ?.
      {"a manufacturer of 65 characters", With3({}, Table({Bios(), System(std::string(65, 'M'), "P", "S"), End()})),
       Identity(std::string(64, 'M'), "P", "S", kSwappedUuid), true},
      {"a manufacturer of 64 characters", With3({}, Table({Bios(), System(std::string(64, 'M'), "P", "S"), End()})),
       Identity(std::string(64, 'M'), "P", "S", kSwappedUuid)},
      {"a double quote in the product", With3({}, Usual("Rack \"R7\"")), Usual(kSwappedUuid, "Rack ?R7?"), true},
  };
  return kCases;
}

TEST_F(CaptureIdentityTest, ReadsAnySmbiosTableWithinItsOwnRules) {
  for (const SMBIOS_CASE& Case : SmbiosCases()) {
    SCOPED_TRACE(Case.Name);
    std::string Text = Comments(Case.Input);
    EXPECT_EQ(Text.substr(0, Text.find("# Firmware vendor")), Case.Identity);
    EXPECT_EQ(Text.find(kAltered) != std::string::npos, Case.Altered);
  }
}

struct CLOCK_CASE {
  EFI_STATUS Status;
  UINT16 Year;
  UINT8 Month, Day, Hour, Minute, Second;
  const char* Captured;  // what follows "# Captured: "
};

const char kNoRealTime[] = "none (the firmware clock gave no real time)";

const CLOCK_CASE kClocks[] = {
    {EFI_SUCCESS, 2026, 12, 25, 1, 30, 7, "2026-12-25 01:30:07 (firmware clock)"},
    {EFI_SUCCESS, 1900, 1, 1, 0, 0, 0, "1900-01-01 00:00:00 (firmware clock)"},
    {EFI_SUCCESS, 9999, 12, 31, 23, 59, 59, "9999-12-31 23:59:59 (firmware clock)"},
    {EFI_SUCCESS, 2026, 13, 1, 0, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 0, 1, 0, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 1, 0, 0, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 1, 32, 0, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 1, 1, 24, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 1, 1, 0, 60, 0, kNoRealTime},
    {EFI_SUCCESS, 2026, 1, 1, 0, 0, 60, kNoRealTime},
    {EFI_SUCCESS, 1899, 12, 31, 23, 59, 59, kNoRealTime},
    {EFI_SUCCESS, 10000, 1, 1, 0, 0, 0, kNoRealTime},
    {EFI_SUCCESS, 0, 0, 0, 0, 0, 0, kNoRealTime},
    {EFI_UNSUPPORTED, 2026, 12, 25, 1, 30, 7, "none (the firmware clock failed: EFI_UNSUPPORTED)"},
    {EFI_DEVICE_ERROR, 0, 0, 0, 0, 0, 0, "none (the firmware clock failed: EFI_DEVICE_ERROR)"},
};

// Whatever the clock answers, the capture says it, and the file loads.
TEST_F(CaptureIdentityTest, TakesOnlyARealTimeFromTheClock) {
  for (const CLOCK_CASE& Case : kClocks) {
    SCOPED_TRACE(Case.Captured);
    HOST_MACHINE_INPUT Input;
    Input.ClockGiven = true;
    Input.ClockStatus = Case.Status;
    Input.ClockTime.Year = Case.Year;
    Input.ClockTime.Month = Case.Month;
    Input.ClockTime.Day = Case.Day;
    Input.ClockTime.Hour = Case.Hour;
    Input.ClockTime.Minute = Case.Minute;
    Input.ClockTime.Second = Case.Second;
    std::string Text = Comments(Input);
    EXPECT_NE(Text.find(std::string("\n# Captured: ") + Case.Captured + " by RaidCapture.efi"), std::string::npos)
        << Text;
  }
}

struct VENDOR_CASE {
  std::u16string Vendor;
  std::string Line;  // "# Firmware vendor: ..."
  bool Altered;
};

// The vendor is the firmware's UCS-2 text: read no further than a scenario
// text holds, cut at 64 characters, anything outside printable ASCII
// written as ?.
TEST_F(CaptureIdentityTest, CutsTheVendorToWhatAScenarioHolds) {
  const VENDOR_CASE Cases[] = {
      {std::u16string(64, u'V'), Line("Firmware vendor", std::string(64, 'V')), false},
      {std::u16string(65, u'V'), Line("Firmware vendor", std::string(64, 'V')), true},
      {std::u16string(300, u'V'), Line("Firmware vendor", std::string(64, 'V')), true},
      {u"EDK \u00E9 II\u007F\"", Line("Firmware vendor", "EDK ? II??"), true},
      {u"", Line("Firmware vendor", None("the firmware names no vendor")), false},
  };
  for (const VENDOR_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    HOST_MACHINE_INPUT Input;
    Input.VendorGiven = true;
    Input.FirmwareVendor = Case.Vendor;
    std::string Text = Comments(Input);
    EXPECT_NE(Text.find("\n" + Case.Line), std::string::npos) << Text;
    EXPECT_EQ(Text.find(kAltered) != std::string::npos, Case.Altered);
  }
}

// Serials that boards ship with before anyone sets one name no machine: a
// capture without a file name takes the one default name for each, in any
// letter case and with blanks around it; a serial that only holds one is
// still a serial.
TEST_F(CaptureIdentityTest, APlaceholderSerialGivesTheDefaultName) {
  const struct {
    const char* Serial;
    const char* File;
  } Cases[] = {
      {"To Be Filled By O.E.M.", "capture.scn"},
      {"To Be Filled By OEM", "capture.scn"},
      {"Default string", "capture.scn"},
      {"System Serial Number", "capture.scn"},
      {"Not Specified", "capture.scn"},
      {"Not Applicable", "capture.scn"},
      {"Not Available", "capture.scn"},
      {"None", "capture.scn"},
      {"N/A", "capture.scn"},
      {"Unknown", "capture.scn"},
      {"0123456789", "capture.scn"},
      {"123456789", "capture.scn"},
      {"  not specified  ", "capture.scn"},
      {"UNKNOWN", "capture.scn"},
      {"Unknown2", "Unknown2.scn"},
      {"N/A-7", "N_A-7.scn"},
      {"1234567890", "1234567890.scn"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Serial);
    HOST_RUN_RESULT Result = Run({}, With3({}, Table({Bios(), System("Maker", "Box", Case.Serial), End()})));
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Output, std::string("Captured 1 driver instance into ") + Case.File + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(Folder + "/" + Case.File));
    std::filesystem::remove(Folder + "/" + Case.File);
  }
}

// The host firmware places what the request gives as it says: the 3.x
// entry point first, each table at the address its entry point names with
// zeros after it (also after a longer table of an earlier run), the
// checksums as right as given, the clock's status and time and the vendor
// as they stand.
TEST(HostMachineInput, IsPlacedAsGiven) {
  HOST_RUN_REQUEST Request;
  Request.Machine = WithBoth({}, Table({Bios(), Usual(), Usual()}), {}, Usual());
  ASSERT_NE(HostFixtureStart(Request).SystemTable, nullptr);
  (void)HostFixtureFinish();
  Request.Machine = WithBoth({}, Usual("Three"), {.IntermediateOff = 1}, Usual("Two"));
  Request.Machine.ClockGiven = true;
  Request.Machine.ClockStatus = 3;  // a warning: the time is given all the same
  Request.Machine.ClockTime.Year = 2031;
  Request.Machine.VendorGiven = true;
  Request.Machine.FirmwareVendor = u"V\u0100";
  HOST_FIXTURE Firmware = HostFixtureStart(Request);
  ASSERT_NE(Firmware.SystemTable, nullptr);
  const EFI_SYSTEM_TABLE* System = Firmware.SystemTable;
  ASSERT_EQ(System->NumberOfTableEntries, 2u);
  const EFI_CONFIGURATION_TABLE* Entries = System->ConfigurationTable;
  EXPECT_EQ(std::memcmp(&Entries[0].VendorGuid, &gEfiSmbios3TableGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(&Entries[1].VendorGuid, &gEfiSmbiosTableGuid, sizeof(EFI_GUID)), 0);
  const auto* Entry3 = static_cast<const SMBIOS3_ENTRY_POINT*>(Entries[0].VendorTable);
  const auto* Entry2 = static_cast<const SMBIOS_ENTRY_POINT*>(Entries[1].VendorTable);
  BYTES Bytes3(reinterpret_cast<const UINT8*>(Entry3), reinterpret_cast<const UINT8*>(Entry3) + sizeof(*Entry3));
  BYTES Bytes2(reinterpret_cast<const UINT8*>(Entry2), reinterpret_cast<const UINT8*>(Entry2) + sizeof(*Entry2));
  EXPECT_EQ(SumOf(Bytes3, 0, sizeof(*Entry3)), 0);
  EXPECT_EQ(SumOf(Bytes2, 0, SMBIOS_ENTRY_POINT_LENGTH), 0);
  EXPECT_EQ(SumOf(Bytes2, offsetof(SMBIOS_ENTRY_POINT, IntermediateAnchor), SMBIOS_INTERMEDIATE_LENGTH), 1);
  const struct {
    UINT64 Address;
    BYTES Given;
  } Tables[] = {{Entry3->TableAddress, Usual("Three")}, {Entry2->TableAddress, Usual("Two")}};
  for (const auto& Each : Tables) {
    ASSERT_LT(Each.Address, 0x100000000ull);
    const UINT8* At = reinterpret_cast<const UINT8*>(static_cast<UINTN>(Each.Address));
    EXPECT_EQ(BYTES(At, At + Each.Given.size()), Each.Given);
    EXPECT_EQ(BYTES(At + Each.Given.size(), At + HOST_SMBIOS_TABLE_ROOM),
              BYTES(HOST_SMBIOS_TABLE_ROOM - Each.Given.size(), 0));
  }
  EXPECT_EQ(std::u16string(System->FirmwareVendor), u"V\u0100");
  EFI_TIME Time{};
  EXPECT_EQ(System->RuntimeServices->GetTime(&Time, nullptr), 3u);
  EXPECT_EQ(Time.Year, 2031);
  EXPECT_EQ(HostFixtureFinish().Error, "");
}

}  // namespace
