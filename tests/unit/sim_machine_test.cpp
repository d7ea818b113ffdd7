// The [machine] section and the SMBIOS keys of [firmware]: read as
// written, kept through a committed state, and refused when malformed.
#include "sim_test_support.h"

namespace {

// The values differ in form on purpose: a # inside quotes, a serial without quotes, a UUID in
// capitals and a number in hexadecimal. The tests below show which of these forms are kept and
// which are normalised.
const char kMachine[] =
    "[machine]\n"
    "manufacturer = \"Tolvek Labs\"\n"
    "product = \"Rack Server R7 # front\"\n"
    "serial = SN-0042\n"
    "uuid = 5E1D1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B\n"
    "firmware_vendor = \"EDK II\"\n"
    "firmware_revision = 0x10000\n"
    "captured = 2026-12-25 01:30:07\n"
    "capture_version = \"15.8.0.3109\"\n";

TEST(SimMachine, KeysAreReadAsWritten) {
  ASSERT_EQ(SimTestLoadError(kMachine), "");
  const SIM_MACHINE* Machine = SimMachine();
  EXPECT_EQ(Machine->Seen, 1);
  EXPECT_STREQ(Machine->Manufacturer, "Tolvek Labs");
  // Inside quotes the # is part of the text and does not cut it short.
  EXPECT_STREQ(Machine->Product, "Rack Server R7 # front");
  EXPECT_STREQ(Machine->Serial, "SN-0042");
  // The UUID is stored in lower case, whatever case it was written in.
  EXPECT_STREQ(Machine->Uuid, "5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
  EXPECT_STREQ(Machine->FirmwareVendor, "EDK II");
  EXPECT_EQ(Machine->FirmwareRevision, 0x10000u);
  EXPECT_EQ(Machine->HasTime, 1);
  EXPECT_EQ(Machine->Captured.Year, 2026);
  EXPECT_EQ(Machine->Captured.Month, 12);
  EXPECT_EQ(Machine->Captured.Day, 25);
  EXPECT_EQ(Machine->Captured.Hour, 1);
  EXPECT_EQ(Machine->Captured.Minute, 30);
  EXPECT_EQ(Machine->Captured.Second, 7);
  EXPECT_STREQ(Machine->CaptureVersion, "15.8.0.3109");
  // No smbios key is given here. A [machine] section alone makes the host offer both entry points.
  EXPECT_TRUE(SimOffersSmbios(SIM_SMBIOS_ENTRY2));
  EXPECT_TRUE(SimOffersSmbios(SIM_SMBIOS_ENTRY3));
}

TEST(SimMachine, ACommittedStateKeepsTheSection) {
  ASSERT_EQ(SimTestLoadError(kMachine), "");
  std::string State = SimTestState();
  // One unbroken string is searched for, so the order of the keys is checked too. The bare serial
  // comes back quoted and the UUID in lower case.
  EXPECT_NE(State.find("\n[machine]\n"
                       "manufacturer = \"Tolvek Labs\"\n"
                       "product = \"Rack Server R7 # front\"\n"
                       "serial = \"SN-0042\"\n"
                       "uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\n"
                       "firmware_vendor = \"EDK II\"\n"
                       "firmware_revision = 0x10000\n"
                       "captured = 2026-12-25 01:30:07\n"
                       "capture_version = \"15.8.0.3109\"\n"),
            std::string::npos)
      << State;
  ASSERT_EQ(SimTestLoadError(State), "");
  // Writing what was just read must give the same text again, so normalising happens once and does
  // not drift with further commits.
  EXPECT_EQ(SimTestState(), State);
}

TEST(SimMachine, NoneForEveryFieldTheMachineDidNotGive) {
  // An empty text counts as none, and none is accepted in capitals. The firmware_revision key is
  // left out and comes back below as its default, 0x1.
  ASSERT_EQ(SimTestLoadError("[machine]\nmanufacturer = none\nproduct = \"\"\nserial = NONE\nuuid = none\n"
                             "firmware_vendor = none\ncaptured = none\ncapture_version = none\n"),
            "");
  std::string State = SimTestState();
  EXPECT_NE(State.find("\n[machine]\nmanufacturer = none\nproduct = none\nserial = none\nuuid = none\n"
                       "firmware_vendor = none\nfirmware_revision = 0x1\ncaptured = none\ncapture_version = none\n"),
            std::string::npos)
      << State;
  // A captured value of none clears the time flag, unlike a missing section, which leaves the
  // default time in place.
  EXPECT_EQ(SimMachine()->HasTime, 0);
  ASSERT_EQ(SimTestLoadError(State), "");
  EXPECT_EQ(SimTestState(), State);
}

TEST(SimMachine, WithoutTheSectionTheHostKeepsItsOwnIdentity) {
  ASSERT_EQ(SimTestLoadError("[firmware]\nshell = parameters\n"), "");
  const SIM_MACHINE* Machine = SimMachine();
  // Seen records whether the section was present. The fields still hold usable defaults when it is
  // 0.
  EXPECT_EQ(Machine->Seen, 0);
  EXPECT_STREQ(Machine->FirmwareVendor, "Tolvek host firmware");
  EXPECT_EQ(Machine->FirmwareRevision, 1u);
  EXPECT_EQ(Machine->HasTime, 1);
  EXPECT_EQ(Machine->Captured.Year, 2000);
  EXPECT_FALSE(SimOffersSmbios(SIM_SMBIOS_ENTRY2));
  EXPECT_FALSE(SimOffersSmbios(SIM_SMBIOS_ENTRY3));
  // Defaults are not written out. Otherwise a reload would find a [machine] section, set Seen and
  // start offering SMBIOS.
  EXPECT_EQ(SimTestState().find("[machine]"), std::string::npos);
}

struct SIM_SMBIOS_CASE {
  const char* Lines;
  bool Entry2;
  bool Entry3;
  UINT8 Table;
  const char* Written;  // the [firmware] lines a committed state holds
};

// Without an smbios key the presence of [machine] decides, and the key overrides it in both
// directions: none withdraws the entries, 2.x offers one without any [machine]. A value that was
// not given is not written, and 3.X comes back as 3.x.
const SIM_SMBIOS_CASE kSmbiosCases[] = {
    {"[machine]\n", true, true, SIM_SMBIOS_TABLE_SYSTEM, ""},
    {"[machine]\n[firmware]\nsmbios = none\n", false, false, SIM_SMBIOS_TABLE_SYSTEM, "smbios = none\n"},
    {"[firmware]\nsmbios = 2.x\n", true, false, SIM_SMBIOS_TABLE_SYSTEM, "smbios = 2.x\n"},
    {"[firmware]\nsmbios = 3.X\n", false, true, SIM_SMBIOS_TABLE_SYSTEM, "smbios = 3.x\n"},
    {"[firmware]\nsmbios = both\nsmbios_table = no_system\n", true, true, SIM_SMBIOS_TABLE_NO_SYSTEM,
     "smbios = both\nsmbios_table = no_system\n"},
    {"[machine]\n[firmware]\nsmbios_table = unended_strings\n", true, true, SIM_SMBIOS_TABLE_UNENDED_STRINGS,
     "smbios_table = unended_strings\n"},
};

TEST(SimMachine, SmbiosOfTheHostFirmware) {
  for (const SIM_SMBIOS_CASE& Case : kSmbiosCases) {
    SCOPED_TRACE(Case.Lines);
    ASSERT_EQ(SimTestLoadError(Case.Lines), "");
    EXPECT_EQ(SimOffersSmbios(SIM_SMBIOS_ENTRY2) != 0, Case.Entry2);
    EXPECT_EQ(SimOffersSmbios(SIM_SMBIOS_ENTRY3) != 0, Case.Entry3);
    EXPECT_EQ(SimFirmware()->SmbiosTable, Case.Table);
    std::string State = SimTestState();
    // The text is tied to the line before it and to the next section header. A surplus key line
    // therefore fails the search, even for the row whose Written is empty.
    EXPECT_NE(State.find(std::string("fail_allocation = 0\n") + Case.Written + "\n["), std::string::npos) << State;
    ASSERT_EQ(SimTestLoadError(State), "");
    EXPECT_EQ(SimTestState(), State);
  }
}

struct SIM_MACHINE_ERROR {
  const char* Line;
  const char* Error;
};

// Most rows miss a rule by one step: a UUID one digit short or long, month 13, hour 24, a revision
// of 0x100000000, which is 4294967296 and one above the limit, and a serial of 65 characters where
// 64 fit. The revision, being a number, does not take none.
const SIM_MACHINE_ERROR kMachineErrors[] = {
    {"uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5", "t.scn:2: uuid: expected 8-4-4-4-12 hexadecimal digits, or none"},
    {"uuid = 5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5bb", "t.scn:2: uuid: expected 8-4-4-4-12 hexadecimal digits, or none"},
    {"uuid = 5e1d1a2b:3c4d-4e5f-8a9b-0c1d2e3f4a5b", "t.scn:2: uuid: expected 8-4-4-4-12 hexadecimal digits, or none"},
    {"uuid = 5e1d1a2g-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "t.scn:2: uuid: expected 8-4-4-4-12 hexadecimal digits, or none"},
    {"captured = 2026-13-01 00:00:00", "t.scn:2: captured: expected YYYY-MM-DD HH:MM:SS, or none"},
    {"captured = 2026-12-25 24:00:00", "t.scn:2: captured: expected YYYY-MM-DD HH:MM:SS, or none"},
    {"captured = 2026-12-25T01:30:07", "t.scn:2: captured: expected YYYY-MM-DD HH:MM:SS, or none"},
    {"captured = 2026-12-25 01:30", "t.scn:2: captured: expected YYYY-MM-DD HH:MM:SS, or none"},
    {"firmware_revision = none", "t.scn:2: firmware_revision: not a number"},
    {"firmware_revision = 0x100000000", "t.scn:2: firmware_revision: too large (at most 4294967295)"},
    {"serial = 12345678901234567890123456789012345678901234567890123456789012345",
     "t.scn:2: serial: text too long (at most 64 characters)"},
    {"product = \"a \"quoted\" name\"", "t.scn:2: product: a text holds no double quote"},
    {"bios = 1.0", "t.scn:2: bios: unknown key in this section"},
};

TEST(SimMachine, MalformedKeysAreRefused) {
  for (const SIM_MACHINE_ERROR& Case : kMachineErrors) {
    SCOPED_TRACE(Case.Line);
    EXPECT_EQ(SimTestLoadError(std::string("[machine]\n") + Case.Line + "\n", "t.scn"), Case.Error);
  }
  EXPECT_EQ(SimTestLoadError("[machine 1]\n", "t.scn"), "t.scn:1: [machine 1]: this section takes no index");
  EXPECT_EQ(SimTestLoadError("[firmware]\nsmbios = 4.x\n", "t.scn"),
            "t.scn:2: smbios: expected none, 2.x, 3.x or both");
  // An empty text is refused here, although the text keys of [machine] read it as none.
  EXPECT_EQ(SimTestLoadError("[firmware]\nsmbios = \"\"\n", "t.scn"),
            "t.scn:2: smbios: expected none, 2.x, 3.x or both");
}

}  // namespace
