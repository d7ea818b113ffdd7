// The scenario reader and writer: shipped scenarios load and round-trip,
// later lines override earlier ones, bad lines are named by file, line and
// key, and the firmware side is read as written.
#include <cstring>

#include "sim_test_support.h"

namespace {

// Loads scenario text into the simulator and checks the world it makes from three sides: the
// protocol table of instance 0, the firmware settings, and the state text the simulator writes
// back. There is one loaded world for the whole process, reached through SimInstance and
// SimFirmware, so a test that looks at it loads its own text first and reads before the next load.
// Small changes are tested by appending lines to a shipped scenario or a short base text. Tables
// of cases drive the error messages and the firmware settings, with exact expected values for each
// row.
const char* const kShippedScenarios[] = {
    "default.scn",  "raid1-two-volumes.scn", "accelerated.scn",  "recovery.scn",
    "quenta.scn",   "two-instances.scn",     "wrong-version.scn",
};

// The writer's output must be a fixed point: the state after the first load, loaded again, has to
// be written as the same text. The comparison is with that first state and not with the shipped
// file, whose layout and comments need not survive.
TEST(SimScenario, ShippedScenariosLoadAndRoundTrip) {
  for (const char* Name : kShippedScenarios) {
    SCOPED_TRACE(Name);
    // An ASSERT leaves the whole test, so the first scenario that does not load also ends the
    // loop; the trace above names it.
    ASSERT_NE(SimTestLoad(Name), nullptr);
    std::string First = SimTestState();
    ASSERT_FALSE(First.empty());
    ASSERT_EQ(SimTestLoadError(First, "state"), "");
    EXPECT_EQ(SimTestState(), First);
  }
}

// The file is read in binary mode, so line ends count as well. An edit to default.scn has to be
// made in gSimDefaultScenario too.
TEST(SimScenario, BuiltInDefaultIsTheShippedFile) {
  EXPECT_EQ(std::string(gSimDefaultScenario), SimTestReadScenario("default.scn"));
}

TEST(SimScenario, DefaultWorldHasFreeDisksAndNoVolumes) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(SimInstanceCount(), 1);
  EXPECT_STREQ(P->Name, "SATA");
  EXPECT_EQ(P->ProtocolVersion, 25u);
  EXPECT_EQ(P->InterfaceSize, 432u);
  EXPECT_EQ(P->GetDiskCount(), 6);
  EXPECT_EQ(P->GetPresentDiskCount(), 6);
  EXPECT_EQ(P->GetVolumeCount(), 0);
  EXPECT_EQ(P->GetArrayCount(), 0);
  const RAID_VERSION_TABLE* Table = P->GetVersionTable(P);
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->Entry[VERSION_ENTRY_MAJOR], 15);
  EXPECT_EQ(Table->Entry[VERSION_ENTRY_MINOR], 8);
  EXPECT_EQ(Table->Entry[VERSION_ENTRY_MAX_ARRAY_DISKS], 6);
  // Each disk is wholly free: it belongs to no array, index 0xFF, and its free blocks equal its
  // total. Only slots 0 and 1 hold SSDs, which other tests rely on when they pick disks 2 and up
  // as a matching pair.
  for (UINT8 S = 0; S < 6; S++) {
    RAID_DISK_INFO Disk = SimTestDisk(P, S);
    EXPECT_EQ(Disk.DeviceId, static_cast<UINT32>(S)) << int(S);
    EXPECT_EQ(Disk.Membership, 1u);
    EXPECT_EQ(Disk.State, 0x458u);
    EXPECT_EQ(Disk.FreeBlks, Disk.TotalBlks);
    EXPECT_EQ(Disk.Array, 0xFF);
    EXPECT_EQ(Disk.MetadataFlags, 0);
    EXPECT_EQ(Disk.IsSsd, S < 2 ? 1 : 0);
  }
}

// The shipped file already describes disk 2, so the appended header reopens that section. Only the
// state is replaced; model and size stay as first given, and disk 3 shows that the neighbours are
// untouched.
TEST(SimScenario, LaterLinesOverrideOneField) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", "[disk 2]\nstate = 0x41\n");
  ASSERT_NE(P, nullptr);
  RAID_DISK_INFO Disk = SimTestDisk(P, 2);
  EXPECT_EQ(Disk.State, 0x41u);
  EXPECT_STREQ(Disk.ModelNo, "Tarn HD1000 1TB 7200");
  EXPECT_EQ(Disk.TotalBlks, 1953525168u);
  EXPECT_EQ(SimTestDisk(P, 3).State, 0x458u);
  // The given field is kept on the way back, the derived ones are not written.
  std::string State = SimTestState();
  EXPECT_NE(State.find("[disk 2]\n"), std::string::npos);
  EXPECT_NE(State.find("state = 0x41\n"), std::string::npos);
  // Disk 3 has just reported 0x458 through the protocol, so finding no such line shows that the
  // writer leaves out a value the scenario never gave.
  EXPECT_EQ(State.find("state = 0x458"), std::string::npos);
}

// GetDiskCount counts slots and GetPresentDiskCount counts disks. The default world has six disks
// in slots 0 to 5; taking out disk 1 leaves 5, and widening to 8 slots adds the empty slots 6 and
// 7. Asking about an empty slot still succeeds, with DEVICE_ID_NONE as its id.
TEST(SimScenario, EmptySlotsAndSlotCount) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn", "[disk 1]\npresent = no\n[instance 0]\ndisk_slots = 8\n");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetDiskCount(), 8);
  EXPECT_EQ(P->GetPresentDiskCount(), 5);
  for (UINT8 S : {1, 6, 7}) {
    RAID_DISK_INFO Disk = SimTestDisk(P, S);
    EXPECT_EQ(Disk.DeviceId, DEVICE_ID_NONE) << int(S);
    EXPECT_EQ(Disk.ModelNo[0], '\0');
  }
  // Slot 8 is the first past the end of 0 to 7 and must give an error status. The call is made
  // directly because SimTestDisk expects status 0.
  RAID_DISK_INFO Beyond = {};
  EXPECT_NE(P->GetDiskInfo(8, &Beyond), 0u);
}

// Lines is appended to kErrorBase, and Error is the complete message, compared exactly.
struct SIM_ERROR_CASE {
  const char* Lines;
  const char* Error;
};

// Each case is this small world followed by the lines shown, which start
// on line 8.
const char kErrorBase[] = "[instance 0]\nname = SATA\n[disk 0]\n[disk 1]\n[disk 2]\n[disk 3]\n[disk 4]\n";

const SIM_ERROR_CASE kErrorCases[] = {
    {"[disk 2]\nblocks = lots\n", "t.scn:9: blocks: not a number"},
    {"[disk 2]\nspeed = 7200\n", "t.scn:9: speed: unknown key in this section"},
    {"[disks 2]\n", "t.scn:8: [disks 2]: unknown section (firmware, machine, instance, disk, array, volume, quenta, answers)"},
    {"[disk 32]\n", "t.scn:8: [disk 32]: expected an index from 0 to 31"},
    {"[disk 2\n", "t.scn:8: [disk 2: a section header ends with ]"},
    {"[disk 2 3]\n", "t.scn:8: [disk 2 3]: one index at most"},
    {"[ disk  3 ]\n[disk x]\n", "t.scn:9: [disk x]: expected an index from 0 to 31"},
    {"[firmware 1]\n", "t.scn:8: [firmware 1]: this section takes no index"},
    {"[disk 2]\nssd = maybe\n", "t.scn:9: ssd: expected yes or no"},
    {"[disk 2]\nattributes = 0x100\n", "t.scn:9: attributes: too large (at most 255)"},
    {"[disk 2]\nmodel = A model name that is much longer than forty chars\n", "t.scn:9: model: text too long"},
    {"[disk 2]\nid = 0.256\n", "t.scn:9: id: expected a disk id such as 0.3"},
    {"[disk 2]\nno value here\n", "t.scn:9: no value here: expected KEY = VALUE"},
    {"[volume 0]\nname = V\nlevel = raid7\n", "t.scn:10: level: expected raid0, raid1, raid5, raid10, qmv, sdr0 or a level bit"},
    {"[volume 0]\nname = V\nlevel = raid1\n", "t.scn:8: disks: a volume needs its disks or its array"},
    {"[volume 0]\nname = V\nlevel = raid1\ndisks = 2 2\n", "t.scn:11: disks: a disk is named twice"},
    {"[volume 0]\nname = V\nlevel = raid1\ndisks = 2 3 4\n", "t.scn:8: level: does not suit the number of disks of its array"},
    {"[volume 0]\nname = V\nlevel = raid1\ndisks = 2 9\n", "t.scn:8: disks: names a disk that is not present"},
    {"[volume 0]\nname = V\nlevel = raid1\ndisks = 2 3\nsize = 2TB\n", "t.scn:8: size: more than the room left on its array"},
    {"[volume 0]\nname = V\ndisks = 2 3\nsize = 10 parsecs\n", "t.scn:11: size: unknown unit (MB, GB, TB or blocks)"},
    {"[volume 1]\nname = V\ndisks = 2 3\n", "t.scn:8: [volume]: volumes are numbered from 0 without gaps"},
    {"[volume 0]\nname = A\ndisks = 2 3\n[volume 1]\nname = A\ndisks = 2 3\n",
     "t.scn:11: name: another volume has this name"},
    // Only the member volumes' own name (in any letter case) may be shared.
    {"[volume 0]\nname = \"##ngsa_member\"\ndisks = 2 3\n[volume 1]\nname = \"##ngsa_member\"\ndisks = 2 3\n",
     "t.scn:11: name: another volume has this name"},
    {"[instance 0]\npin DoSomething = empty\n", "t.scn:9: pin DoSomething: no operation of that name"},
    {"[instance 0]\npin DeleteVolume = sometimes\n",
     "t.scn:9: pin DeleteVolume: expected empty, result N, result null, status N or text WORDS"},
    {"[instance 2]\nname = SATA\n", "t.scn:8: [instance]: instances are numbered from 0 without gaps or absent ones"},
    {"[firmware]\nconsole = wide\n", "t.scn:9: console: expected COLUMNSxROWS such as 80x25, or none"},
    {"[firmware]\nconsole_output = printer\n", "t.scn:9: console_output: expected screen or file"},
    {"[quenta]\nfast = 0\n", "t.scn:8: fast: a Quenta volume needs two disks, fast and slow"},
    {"[instance 0]\ndisk_slots = 4\n", "t.scn:9: disk_slots: fewer slots than [disk] sections"},
};

TEST(SimScenario, BadLinesNameFileLineAndKey) {
  for (const SIM_ERROR_CASE& Case : kErrorCases) {
    SCOPED_TRACE(Case.Lines);
    EXPECT_EQ(SimTestLoadError(std::string(kErrorBase) + Case.Lines, "t.scn"), Case.Error);
    // Nothing of a bad scenario is kept.
    EXPECT_EQ(SimInstanceCount(), 0);
    EXPECT_EQ(SimInstance(0), nullptr);
  }
}

TEST(SimScenario, KeyOutsideASection) {
  EXPECT_EQ(SimTestLoadError("# settings\nname = SATA\n", "x.scn"),
            "x.scn:2: name: a key comes after a section header such as [disk 0]");
}

// An unquoted # starts a comment, while quotes keep both the # and the outer spaces. The carriage
// return must not end up in a value. The text has no [instance] section, and instance 0 exists all
// the same.
TEST(SimScenario, CommentsQuotesAndLineEnds) {
  std::string Text =
      "[disk 0]   # the first disk\r\n"
      "model = \"  Quoted # kept  \"\r\n"
      "serial = ABCDEFGHIJKLMNOP\r\n"
      "blocks = 2000 # blocks, as always\r\n";
  ASSERT_EQ(SimTestLoadError(Text), "");
  RAID_DISK_INFO Disk = SimTestDisk(SimInstance(0), 0);
  EXPECT_STREQ(Disk.ModelNo, "  Quoted # kept  ");
  // The serial number fills its field to the last byte, so the length is given here; a C string
  // comparison would read past the field.
  EXPECT_EQ(std::string(Disk.SerialNo, 16), "ABCDEFGHIJKLMNOP");  // all 16 bytes, no NUL
  // The whole value must be a number. The word "blocks" passed above only because it stood behind
  // a #.
  EXPECT_EQ(SimTestLoadError("[disk 0]\nblocks = 2000 blocks\n"), "test.scn:2: blocks: not a number");
}

// Expected is filled by position, so adding or moving a member of SIM_FIRMWARE means changing
// every row. The fault pairs at the end follow the order of gSimFaultKeys, and those left out are
// zero.
struct SIM_FIRMWARE_CASE {
  const char* Lines;
  SIM_FIRMWARE Expected;
};

// The first row gives the defaults, and each other row differs only where its lines say so. "none"
// clears just the presence flag: the console keeps 80 by 25 and the PCI device keeps its id. A
// console of 0x0 is still present. A fault is a call number and an onward flag, so "2" becomes {2,
// 0} and "3+" becomes {3, 1}; "0+" becomes {0, 0}, the same as no fault.
const SIM_FIRMWARE_CASE kFirmwareCases[] = {
    {"", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"shell = interface\n", {1, 0, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"shell = both\n", {1, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"shell = none\n", {0, 0, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"console = 0x0\n", {0, 1, 1, 0, 0, 1, 0x7A3C, 0, 0, 1, {}}},
    {"console = 132X50\n", {0, 1, 1, 132, 50, 1, 0x7A3C, 0, 0, 1, {}}},
    {"console = none\n", {0, 1, 0, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"pci_device_id = 0x5AE0\n", {0, 1, 1, 80, 25, 1, 0x5AE0, 0, 0, 1, {}}},
    {"pci_device_id = none\n", {0, 1, 1, 80, 25, 0, 0x7A3C, 0, 0, 1, {}}},
    {"fail_allocation = 3\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 3, 0, 1, {}}},
    {"console_output = file\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 1, 1, {}}},
    {"console_output = FILE\nconsole_output = screen\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"keyboard = none\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 0, {}}},
    {"keyboard = none\nkeyboard = present\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"fail_open_protocol = 2\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {{2, 0}}}},
    {"fail_read_key_stroke = 3+\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {{}, {}, {}, {3, 1}}}},
    {"fail_pci_read = 0+\n", {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {}}},
    {"fail_close_protocol = 1\nfail_wait_for_event = 4\nfail_output_string = 7+\nfail_query_mode = 1\n"
     "fail_pci_read = 1\n",
     {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {{}, {1, 0}, {4, 0}, {}, {7, 1}, {1, 0}, {1, 0}}}},
    {"fail_locate_protocol = 1+\nfail_locate_handle_buffer = 2\n",
     {0, 1, 1, 80, 25, 1, 0x7A3C, 0, 0, 1, {{}, {}, {}, {}, {}, {}, {}, {1, 1}, {2, 0}}}},
};

TEST(SimScenario, FirmwareSide) {
  for (const SIM_FIRMWARE_CASE& Case : kFirmwareCases) {
    SCOPED_TRACE(Case.Lines);
    ASSERT_EQ(SimTestLoadError(std::string("[firmware]\n") + Case.Lines), "");
    const SIM_FIRMWARE* Got = SimFirmware();
    EXPECT_EQ(Got->ShellInterface, Case.Expected.ShellInterface);
    EXPECT_EQ(Got->ShellParameters, Case.Expected.ShellParameters);
    EXPECT_EQ(Got->HasConsole, Case.Expected.HasConsole);
    EXPECT_EQ(Got->ConsoleColumns, Case.Expected.ConsoleColumns);
    EXPECT_EQ(Got->ConsoleRows, Case.Expected.ConsoleRows);
    EXPECT_EQ(Got->HasPciRootBridge, Case.Expected.HasPciRootBridge);
    EXPECT_EQ(Got->PciDeviceId, Case.Expected.PciDeviceId);
    EXPECT_EQ(Got->FailAllocation, Case.Expected.FailAllocation);
    EXPECT_EQ(Got->OutputToFile, Case.Expected.OutputToFile);
    EXPECT_EQ(Got->HasKeyboard, Case.Expected.HasKeyboard);
    // The loop covers the faults a row does not mention too, so a key stored under the wrong index
    // fails twice.
    for (UINT8 Fault = 0; Fault < SIM_FAULT_COUNT; Fault++) {
      EXPECT_EQ(Got->Faults[Fault].Call, Case.Expected.Faults[Fault].Call) << gSimFaultKeys[Fault];
      EXPECT_EQ(Got->Faults[Fault].Onward, Case.Expected.Faults[Fault].Onward) << gSimFaultKeys[Fault];
    }
    // The firmware side survives the way back too.
    std::string State = SimTestState();
    ASSERT_EQ(SimTestLoadError(State), "");
    EXPECT_EQ(SimTestState(), State);
  }
}

// A fault value is digits with at most one + directly behind them. 4294967296 is 2 to the power
// 32, one more than 32 bits hold, and is refused instead of wrapping to 0.
TEST(SimScenario, FirmwareFaultValues) {
  const char* kExpected = "expected a call number N (the N-th call fails) or N+ (and every later one)";
  for (const char* Value : {"x", "3++", "+", "3 +", "-1", "4294967296", ""}) {
    SCOPED_TRACE(Value);
    EXPECT_EQ(SimTestLoadError(std::string("[firmware]\nfail_query_mode = ") + Value + "\n"),
              std::string("test.scn:2: fail_query_mode: ") + kExpected);
  }
  EXPECT_EQ(SimTestLoadError("[firmware]\nkeyboard = no\n"), "test.scn:2: keyboard: expected present or none");
}

// Because instance 0 exists by default, a world without it is valid only when the scenario says
// so. The written state must carry that, or loading it again would bring the instance back.
TEST(SimScenario, NoInstanceAtAll) {
  ASSERT_EQ(SimTestLoadError("[instance 0]\npresent = no\n"), "");
  EXPECT_EQ(SimInstanceCount(), 0);
  EXPECT_EQ(SimInstance(0), nullptr);
  std::string State = SimTestState();
  ASSERT_EQ(SimTestLoadError(State), "");
  EXPECT_EQ(SimInstanceCount(), 0);
}

TEST(SimScenario, InstanceSettings) {
  RAID_CONFIG_PROTOCOL* P = SimTestLoad("default.scn",
                                        "[instance 0]\nname = sata\nprotocol_version = 24\ninterface_size = 424\n"
                                        "version = 15.9.2.77\nfeatures = 1 11\ndefault_level = 16\n"
                                        "min_volume_size = 2048\nhibernated = yes\n");
  ASSERT_NE(P, nullptr);
  EXPECT_STREQ(P->Name, "sata");
  EXPECT_EQ(P->ProtocolVersion, 24u);
  EXPECT_EQ(P->InterfaceSize, 424u);
  const RAID_VERSION_TABLE* Table = P->GetVersionTable(P);
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->Entry[3], 15);
  EXPECT_EQ(Table->Entry[4], 9);
  EXPECT_EQ(Table->Entry[5], 2);
  EXPECT_EQ(Table->Entry[6], 77);
  // The list replaces the default features, leaving only 1 and 11. The loop runs past 31 to catch
  // an answer whose bit index wraps at 32, where feature 33 would look like feature 1.
  for (UINT32 Feature = 0; Feature < 40; Feature++) {
    EXPECT_EQ(P->IsFeatureSupported(Feature), Feature == 1 || Feature == 11 ? 1 : 0) << Feature;
  }
  EXPECT_EQ(P->GetDefaultRaidLevel(P), 16u);
  EXPECT_EQ(P->GetMinVolumeSize(P), 2048);
  EXPECT_EQ(P->IsHibernated(P), 1);
  // This load replaces the world, so the instance is fetched again instead of using P. An instance
  // without a version table is still present; only its table pointer is null.
  ASSERT_NE(SimTestLoad("default.scn", "[instance 0]\nversion_table = none\n"), nullptr);
  EXPECT_EQ(SimInstance(0)->GetVersionTable(SimInstance(0)), nullptr);
}

}  // namespace
