// The main routine against a fake handle database: discovery, the version
// handshake of every "SATA" instance, and the closing and freeing of
// everything on every path, including the cases a real driver rarely shows
// (an open that fails, no version table, more instances than fit the count).
#include <gtest/gtest.h>

#include "cmdline_fake_firmware.h"
#include "driver/run_result.h"

namespace {

// The protocol comes first, so the interface pointer leads to the rest.
struct FAKE_INSTANCE {
  RAID_CONFIG_PROTOCOL Protocol;
  RAID_VERSION_TABLE Table;
  bool GivesTable;
  int VersionCalls;
};

const RAID_VERSION_TABLE* EFIAPI FakeGetVersionTable(RAID_CONFIG_PROTOCOL* This) {
  FAKE_INSTANCE* Instance = reinterpret_cast<FAKE_INSTANCE*>(This);
  Instance->VersionCalls++;
  return Instance->GivesTable ? &Instance->Table : nullptr;
}

struct INSTANCE_SETUP {
  const CHAR8* Name;
  UINT32 Version = 25;
  UINT32 Size = 432;
  UINT16 Major = 15;
  UINT16 Minor = 8;
  bool HasVersionSlot = true;
  bool GivesTable = true;
  bool OpenFails = false;
};

INSTANCE_SETUP Sata() { return INSTANCE_SETUP{"SATA"}; }
INSTANCE_SETUP Named(const CHAR8* Name) { return INSTANCE_SETUP{Name}; }
INSTANCE_SETUP SataVersion(UINT16 Major, UINT16 Minor) {
  INSTANCE_SETUP Setup{"SATA"};
  Setup.Major = Major;
  Setup.Minor = Minor;
  return Setup;
}
INSTANCE_SETUP SataProtocol(UINT32 Version, UINT32 Size) {
  INSTANCE_SETUP Setup{"SATA"};
  Setup.Version = Version;
  Setup.Size = Size;
  return Setup;
}

struct MAIN_CASE {
  const char* Name;
  std::vector<INSTANCE_SETUP> Instances;
  std::string Output;  // with "\n" line ends
  std::vector<int> VersionCalls;  // per instance
  unsigned Opens;
};

// The command line every case runs: refused by the parser, so a run that gets
// past the handshake shows it without asking the driver anything more.
const std::string kReachedDispatch =
    "/Z is an unexpected parameter.\nERROR: Invalid Command Line. Specify option \"/?\" for help.\n";
const std::string kNoDriver = "ERROR: No supported drivers found.  Exiting...\n";
const std::string kOpenFailed = "ERROR: Failed to open required protocols on one of the drivers.  Exiting...\n";
const std::string kToolLine = "TolvekSata.efi protocol version: 25 size: 432 Product version: 15.8\n";

std::string Mismatch(const std::string& DriverLine) {
  return "ERROR: Tolvek version mismatch\n" + DriverLine + "\n" + kToolLine;
}

const MAIN_CASE kMainCases[] = {
    {"Supported", {Sata()}, kReachedDispatch, {1}, 1},
    {"MinorNine", {SataVersion(15, 9)},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: 15.9"), {1}, 1},
    {"MajorSixteen", {SataVersion(16, 8)},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: 16.8"), {1}, 1},
    {"ProtocolVersion", {SataProtocol(24, 432)},
     Mismatch("SATA Driver protocol version: 24 size: 432 Product version: 15.8"), {1}, 1},
    {"SecondSataShorter", {Sata(), SataProtocol(25, 424)},
     Mismatch("SATA Driver protocol version: 25 size: 424 Product version: 15.8"), {1, 1}, 2},
    {"FirstFailureEndsTheRun", {SataVersion(15, 9), Sata(), SataVersion(15, 7)},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: 15.9"), {1, 0, 0}, 1},
    // Each handle is tested as soon as it is open: a mismatch ends the run
    // before a later handle is even opened, so its open failure never shows.
    {"MismatchBeforeFailingOpen",
     {SataVersion(15, 9), [] { INSTANCE_SETUP S{"SATA"}; S.OpenFails = true; return S; }()},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: 15.9"), {1, 0}, 1},
    {"LowerCaseNameUntested", {Named("sata")}, kNoDriver, {0}, 1},
    {"LongerNameUntested", {Named("SATA2")}, kNoDriver, {0}, 1},
    {"OtherNameFirst", {Named("OTHER"), Sata()}, kReachedDispatch, {0, 1}, 2},
    {"OtherNameWithBadVersion", {[] { INSTANCE_SETUP S{"NVME"}; S.Major = 1; return S; }(), Sata()},
     kReachedDispatch, {0, 1}, 2},
    {"NoHandles", {}, kNoDriver, {}, 0},
    {"OpenFailsOnSecond", {Sata(), [] { INSTANCE_SETUP S{"SATA"}; S.OpenFails = true; return S; }(), Sata()},
     kOpenFailed, {1, 0, 0}, 1},
    {"NoVersionSlot", {[] { INSTANCE_SETUP S{"SATA"}; S.HasVersionSlot = false; return S; }()},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: unknown"), {0}, 1},
    {"NoVersionTable", {[] { INSTANCE_SETUP S{"SATA"}; S.GivesTable = false; return S; }()},
     Mismatch("SATA Driver protocol version: 25 size: 432 Product version: unknown"), {1}, 1},
    // Slot 23 lies beyond a 100-byte interface: it is never read.
    {"InterfaceTooShortForVersionSlot", {SataProtocol(25, 100)},
     Mismatch("SATA Driver protocol version: 25 size: 100 Product version: unknown"), {0}, 1},
};

class ToolMainTest : public testing::TestWithParam<MAIN_CASE> {};

std::vector<FAKE_INSTANCE> MakeInstances(const std::vector<INSTANCE_SETUP>& Setups) {
  std::vector<FAKE_INSTANCE> Instances(Setups.size());
  for (size_t Index = 0; Index < Setups.size(); Index++) {
    const INSTANCE_SETUP& Setup = Setups[Index];
    FAKE_INSTANCE& Instance = Instances[Index];
    Instance = FAKE_INSTANCE{};
    Instance.Protocol.ProtocolVersion = Setup.Version;
    Instance.Protocol.InterfaceSize = Setup.Size;
    Instance.Protocol.Name = Setup.Name;
    Instance.Protocol.GetVersionTable = Setup.HasVersionSlot ? FakeGetVersionTable : nullptr;
    Instance.Table.Entry[3] = Setup.Major;
    Instance.Table.Entry[4] = Setup.Minor;
    Instance.GivesTable = Setup.GivesTable;
  }
  return Instances;
}

void AddToFirmware(CMDLINE_FAKE_FIRMWARE& Fake, std::vector<FAKE_INSTANCE>& Instances,
                   const std::vector<INSTANCE_SETUP>& Setups) {
  for (size_t Index = 0; Index < Instances.size(); Index++) {
    Fake.AddInstance(Setups[Index].OpenFails ? nullptr : &Instances[Index].Protocol);
  }
}

INT32 RunToolMain(const std::vector<std::string>& Arguments) {
  CMDLINE_ARGS Args(Arguments);
  return ToolMain(Args.Count(), Args.Argv());
}

TEST_P(ToolMainTest, HandshakeAndCleanUp) {
  const MAIN_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Case.Instances);
  AddToFirmware(Fake, Instances, Case.Instances);

  EXPECT_EQ(RunToolMain({"/Z"}), 1);

  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(Case.Output)));
  for (size_t Index = 0; Index < Instances.size(); Index++) {
    EXPECT_EQ(Instances[Index].VersionCalls, Case.VersionCalls[Index]) << "instance " << Index;
  }
  EXPECT_EQ(Fake.Opens, Case.Opens);
  EXPECT_TRUE(Fake.AllOpensClosed());
  EXPECT_TRUE(Fake.Pool.empty()) << "pool blocks left: " << Fake.Pool.size();
  EXPECT_EQ(Fake.BadFrees, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolMainTest, testing::ValuesIn(kMainCases),
                         [](const testing::TestParamInfo<MAIN_CASE>& Info) { return Info.param.Name; });

TEST(ToolMain, FailedSearchIsNoDriver) {
  CMDLINE_FAKE_FIRMWARE Fake;
  Fake.SearchStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(RunToolMain({}), 1);
  EXPECT_EQ(Fake.Output, WithCrLf(kNoDriver));
  EXPECT_TRUE(Fake.Pool.empty());
}

// The interface array is the tool's first allocation; without it the run
// ends quietly, and the handle buffer is still given back.
TEST(ToolMain, InterfaceArrayNotAllocated) {
  CMDLINE_FAKE_FIRMWARE Fake;
  std::vector<INSTANCE_SETUP> Setups = {Sata()};
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  AddToFirmware(Fake, Instances, Setups);
  Fake.FailAllocation = 1;
  EXPECT_EQ(RunToolMain({"/Z"}), RUN_FAILED);
  EXPECT_EQ(Fake.Output, "");
  EXPECT_EQ(Fake.Opens, 0u);
  EXPECT_TRUE(Fake.Pool.empty());
}

// 255 instances fit the 8-bit count; the last one is still found and tested.
TEST(ToolMain, MostInstancesThatFit) {
  CMDLINE_FAKE_FIRMWARE Fake;
  std::vector<INSTANCE_SETUP> Setups(254, Named("OTHER"));
  Setups.push_back(Sata());
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  AddToFirmware(Fake, Instances, Setups);
  EXPECT_EQ(RunToolMain({"/Z"}), 1);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(kReachedDispatch)));
  EXPECT_EQ(Instances.back().VersionCalls, 1);
  EXPECT_EQ(Fake.Opens, 255u);
  EXPECT_TRUE(Fake.AllOpensClosed());
  EXPECT_TRUE(Fake.Pool.empty());
}

// One more cannot all be addressed: the run is refused before anything is
// opened, instead of dropping instances silently.
TEST(ToolMain, MoreInstancesThanTheCountHolds) {
  CMDLINE_FAKE_FIRMWARE Fake;
  std::vector<INSTANCE_SETUP> Setups(256, Sata());
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  AddToFirmware(Fake, Instances, Setups);
  EXPECT_EQ(RunToolMain({"/Z"}), 1);
  EXPECT_EQ(Fake.Output, WithCrLf(kNoDriver));
  EXPECT_EQ(Fake.Opens, 0u);
  EXPECT_TRUE(Fake.Pool.empty());
}

// The dispatcher counts arguments in 16 bits; a line too long for that count
// is refused whole instead of being cut short.
struct LONG_LINE_CASE {
  const char* Name;
  UINT32 ArgumentCount;  // program name included
  std::string Output;
};

const LONG_LINE_CASE kLongLineCases[] = {
    {"LongestLineIsParsed", 0xFFFF,
     "x is an unexpected parameter.\nERROR: Invalid Command Line. Specify option \"/?\" for help.\n"},
    {"OneMoreIsRefusedWhole", 0x10000, "ERROR: Invalid Command Line. Specify option \"/?\" for help.\n"},
    {"NarrowingWouldLeaveTwo", 0x10002, "ERROR: Invalid Command Line. Specify option \"/?\" for help.\n"},
};

class LongLineTest : public testing::TestWithParam<LONG_LINE_CASE> {};

TEST_P(LongLineTest, CountsEveryArgument) {
  const LONG_LINE_CASE& Case = GetParam();
  CMDLINE_FAKE_FIRMWARE Fake;
  std::vector<INSTANCE_SETUP> Setups = {Sata()};
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  AddToFirmware(Fake, Instances, Setups);
  std::vector<std::string> Arguments(Case.ArgumentCount - 1, "x");
  Arguments[0] = "/V";
  CMDLINE_ARGS Args(Arguments);
  ASSERT_EQ(Args.FullCount(), Case.ArgumentCount);

  EXPECT_EQ(ToolMain(Args.FullCount(), Args.Argv()), 1);
  EXPECT_EQ(ShowLineEnds(Fake.Output), ShowLineEnds(WithCrLf(Case.Output)));
  EXPECT_TRUE(Fake.AllOpensClosed());
  EXPECT_TRUE(Fake.Pool.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLineTest, testing::ValuesIn(kLongLineCases),
                         [](const testing::TestParamInfo<LONG_LINE_CASE>& Info) { return Info.param.Name; });

}  // namespace
