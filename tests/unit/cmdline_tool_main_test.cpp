// The main routine on the host firmware with driver instances of the test's
// own: discovery, the version handshake of every "SATA" instance, and the
// closing and freeing of everything on every path, including the cases a real
// driver rarely shows (an open that fails, no version table, more instances
// than fit the count).
#include <gtest/gtest.h>

#include "driver/run_result.h"
#include "tests/fixture/host_fixture.h"
#include "tool/tool_entry.h"
#include "tool_test_support.h"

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

class ToolMainTest : public HostFixtureTestWithParam<MAIN_CASE> {};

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

// A host firmware whose driver instances are these, each on a handle of its
// own; one whose open fails is a handle that refuses it.
HOST_RUN_REQUEST FirmwareWith(std::vector<FAKE_INSTANCE>& Instances, const std::vector<INSTANCE_SETUP>& Setups,
                              const std::string& FirmwareLines = "") {
  std::vector<RAID_CONFIG_PROTOCOL*> Protocols;
  for (size_t Index = 0; Index < Instances.size(); Index++) {
    Protocols.push_back(Setups[Index].OpenFails ? nullptr : &Instances[Index].Protocol);
  }
  return HostOwnDriversRequest(Protocols, FirmwareLines);
}

// The driver's protocol is opened as the main routine opens it: by handle,
// for the image, with no controller; and every open is closed again.
void ExpectOpensAsTheToolMakesThem(const HOST_RUN_RESULT& Run, EFI_HANDLE Image) {
  for (const HOST_PROTOCOL_CALL& Call : Run.ProtocolCalls) {
    EXPECT_TRUE(EfiGuidEqual(&Call.Protocol, &gRaidConfigProtocolGuid));
    EXPECT_EQ(Call.Agent, Image);
    EXPECT_EQ(Call.Controller, nullptr);
    if (!Call.Close) {
      EXPECT_EQ(Call.Attributes, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    }
  }
  EXPECT_EQ(Run.Error, "");  // every open closed, every pool block freed once
}

INT32 RunToolMain(const std::vector<std::string>& Arguments) {
  CMDLINE_ARGS Args(Arguments);
  return ToolMain(Args.Count(), Args.Argv());
}

TEST_P(ToolMainTest, HandshakeAndCleanUp) {
  const MAIN_CASE& Case = GetParam();
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Case.Instances);
  Start(FirmwareWith(Instances, Case.Instances));

  EXPECT_EQ(RunToolMain({"/Z"}), 1);

  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(Case.Output)));
  for (size_t Index = 0; Index < Instances.size(); Index++) {
    EXPECT_EQ(Instances[Index].VersionCalls, Case.VersionCalls[Index]) << "instance " << Index;
  }
  EXPECT_EQ(HostOpensOf(Run, &gRaidConfigProtocolGuid), Case.Opens);
  ExpectOpensAsTheToolMakesThem(Run, Firmware.ImageHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolMainTest, testing::ValuesIn(kMainCases),
                         [](const testing::TestParamInfo<MAIN_CASE>& Info) { return Info.param.Name; });

// Named as the main routine, which is therefore called as ::ToolMain below.
class ToolMain : public HostFixtureTest {};

// The search fails although a driver is there: no driver to ask.
TEST_F(ToolMain, FailedSearchIsNoDriver) {
  std::vector<INSTANCE_SETUP> Setups = {Sata()};
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  Start(FirmwareWith(Instances, Setups, "fail_locate_handle_buffer = 1\n"));
  EXPECT_EQ(RunToolMain({}), 1);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(Run.Output, WithCrLf(kNoDriver));
  EXPECT_EQ(Run.Error, "");
}

// The interface array is the tool's first allocation, the second of the run
// after the handle buffer; without it the run ends quietly, and the handle
// buffer is still given back.
TEST_F(ToolMain, InterfaceArrayNotAllocated) {
  std::vector<INSTANCE_SETUP> Setups = {Sata()};
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  HOST_RUN_REQUEST Request = FirmwareWith(Instances, Setups);
  Request.FailAllocation = 2;
  Start(Request);
  EXPECT_EQ(RunToolMain({"/Z"}), RUN_FAILED);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(Run.Output, "");
  EXPECT_EQ(HostOpensOf(Run, &gRaidConfigProtocolGuid), 0u);
  EXPECT_EQ(Run.Allocations, 2u);
  EXPECT_EQ(Run.Error, "");
}

// 255 instances fit the 8-bit count; the last one is still found and tested.
TEST_F(ToolMain, MostInstancesThatFit) {
  std::vector<INSTANCE_SETUP> Setups(254, Named("OTHER"));
  Setups.push_back(Sata());
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  Start(FirmwareWith(Instances, Setups));
  EXPECT_EQ(RunToolMain({"/Z"}), 1);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(kReachedDispatch)));
  EXPECT_EQ(Instances.back().VersionCalls, 1);
  EXPECT_EQ(HostOpensOf(Run, &gRaidConfigProtocolGuid), 255u);
  ExpectOpensAsTheToolMakesThem(Run, Firmware.ImageHandle);
}

// One more cannot all be addressed: the run is refused before anything is
// opened, instead of dropping instances silently.
TEST_F(ToolMain, MoreInstancesThanTheCountHolds) {
  std::vector<INSTANCE_SETUP> Setups(256, Sata());
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  Start(FirmwareWith(Instances, Setups));
  EXPECT_EQ(RunToolMain({"/Z"}), 1);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(Run.Output, WithCrLf(kNoDriver));
  EXPECT_EQ(HostOpensOf(Run, &gRaidConfigProtocolGuid), 0u);
  EXPECT_EQ(Run.Error, "");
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

class LongLineTest : public HostFixtureTestWithParam<LONG_LINE_CASE> {};

TEST_P(LongLineTest, CountsEveryArgument) {
  const LONG_LINE_CASE& Case = GetParam();
  std::vector<INSTANCE_SETUP> Setups = {Sata()};
  std::vector<FAKE_INSTANCE> Instances = MakeInstances(Setups);
  Start(FirmwareWith(Instances, Setups));
  std::vector<std::string> Arguments(Case.ArgumentCount - 1, "x");
  Arguments[0] = "/V";
  CMDLINE_ARGS Args(Arguments);
  ASSERT_EQ(Args.FullCount(), Case.ArgumentCount);

  EXPECT_EQ(::ToolMain(Args.FullCount(), Args.Argv()), 1);
  HOST_RUN_RESULT Run = Finish();
  EXPECT_EQ(ShowLineEnds(Run.Output), ShowLineEnds(WithCrLf(Case.Output)));
  EXPECT_EQ(Run.Error, "");  // every open closed, every pool block freed
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLineTest, testing::ValuesIn(kLongLineCases),
                         [](const testing::TestParamInfo<LONG_LINE_CASE>& Info) { return Info.param.Name; });

}  // namespace
