// The shell entry: which shell protocol is used, how arguments arrive, that
// every allocation is freed and the protocol closed, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"
#include "frame_hooks.h"
#include "frame/console.h"
#include "frame/shell_entry.h"

namespace {

// A command line as a shell holds it: UCS-2 strings and their vector.
struct SHELL_ARGS {
  std::vector<std::u16string> Strings;
  std::vector<CHAR16*> Argv;
};

void BuildArgs(SHELL_ARGS* Args, const std::vector<std::u16string>& Strings) {
  Args->Strings = Strings;
  Args->Argv.clear();
  for (std::u16string& Text : Args->Strings) {
    Args->Argv.push_back(Text.data());
  }
}

class ShellEntryTest : public FakeFirmwareTest {
 protected:
  void SetUp() override {
    FakeFirmwareTest::SetUp();
    ResetTestToolMain();
    Parameters = {};
    Legacy = {};
  }
  void OfferParameters(const std::vector<std::u16string>& Strings) {
    BuildArgs(&ParameterArgs, Strings);
    Parameters.Argv = ParameterArgs.Argv.data();
    Parameters.Argc = ParameterArgs.Argv.size();
    FakeInstall(&Fake, &gEfiShellParametersProtocolGuid, &Parameters);
  }
  void OfferLegacy(const std::vector<std::u16string>& Strings) {
    BuildArgs(&LegacyArgs, Strings);
    Legacy.Argv = LegacyArgs.Argv.data();
    Legacy.Argc = LegacyArgs.Argv.size();
    FakeInstall(&Fake, &gEfiShellInterfaceGuid, &Legacy);
  }
  EFI_STATUS Start() { return ShellEntry(Fake.ImageHandle, &Fake.System, TestToolMain); }

  // What every run must leave behind: no pool, no open protocol.
  void ExpectCleanEnd() {
    EXPECT_TRUE(Fake.Live.empty()) << Fake.Live.size() << " allocations left";
    EXPECT_EQ(Fake.ForeignFrees, 0u);
    EXPECT_EQ(Fake.BadOpens, 0u);
    EXPECT_EQ(Fake.BadCloses, 0u);
    EXPECT_EQ(FakeOpenCount(&Fake, &gEfiShellInterfaceGuid), 0);
    EXPECT_EQ(FakeOpenCount(&Fake, &gEfiShellParametersProtocolGuid), 0);
  }

  SHELL_ARGS ParameterArgs;
  SHELL_ARGS LegacyArgs;
  EFI_SHELL_PARAMETERS_PROTOCOL Parameters;
  EFI_SHELL_INTERFACE Legacy;
};

TEST_F(ShellEntryTest, ParametersProtocolAfterTheLegacyInterface) {
  OfferParameters({u"FS0:\\TolvekSata.efi", u"/I"});
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Calls, 1u);
  EXPECT_EQ(gTestToolMain.Argc, 2u);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"FS0:\\TolvekSata.efi", "/I"}));
  ASSERT_EQ(Fake.Opened.size(), 2u);
  EXPECT_TRUE(EfiGuidEqual(Fake.Opened[0], &gEfiShellInterfaceGuid));
  EXPECT_TRUE(EfiGuidEqual(Fake.Opened[1], &gEfiShellParametersProtocolGuid));
  // One string of count + 1 bytes per argument, after the array.
  ASSERT_EQ(Fake.AllocationSizes.size(), 3u);
  EXPECT_EQ(Fake.AllocationSizes[1], 20u);
  EXPECT_EQ(Fake.AllocationSizes[2], 3u);
  EXPECT_EQ(Fake.ConOut.Log, "");
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, LegacyInterfaceWinsAndParametersAreNeverOpened) {
  OfferParameters({u"params.efi", u"/V"});
  OfferLegacy({u"legacy.efi", u"/ST"});
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"legacy.efi", "/ST"}));
  ASSERT_EQ(Fake.Opened.size(), 1u);
  EXPECT_TRUE(EfiGuidEqual(Fake.Opened[0], &gEfiShellInterfaceGuid));
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, OnlyTheProgramName) {
  OfferLegacy({u"TolvekSata.efi"});
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Argc, 1u);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"TolvekSata.efi"}));
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, NoShellProtocolPrintsTheSecondStatus) {
  Fake.MissingStatus = EFI_NOT_FOUND;
  EXPECT_EQ(Start(), EFI_NOT_FOUND);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  EXPECT_EQ(Fake.Allocations, 0u);
  EXPECT_EQ(Fake.ConOut.Log,
            "@07[ERROR: Failed to open Shell Interface AND Shell Parameters protocol (EFI_NOT_FOUND);"
            "exiting...\r\n]@07");
  EXPECT_EQ(Fake.Opened.size(), 2u);
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, ExitStatusFromTheMainResult) {
  const struct {
    INT32 Result;
    EFI_STATUS Expected;
  } Cases[] = {
      {0, EFI_SUCCESS},
      {1, EFI_INVALID_PARAMETER},
      {2, EFI_INVALID_PARAMETER},
      {-1, EFI_INVALID_PARAMETER},
      {0x7FFFFFFF, EFI_INVALID_PARAMETER},
      {static_cast<INT32>(0x80000000u), EFI_INVALID_PARAMETER},
  };
  OfferParameters({u"TolvekSata.efi", u"/C"});
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Result);
    gTestToolMain.Result = Case.Result;
    EXPECT_EQ(Start(), Case.Expected);
    ExpectCleanEnd();
  }
}

TEST_F(ShellEntryTest, CharactersAreNarrowedToTheirLowByte) {
  OfferParameters({u"t.efi", u"/N:\u0141\u00E9\uFF2F", u""});
  EXPECT_EQ(Start(), EFI_SUCCESS);
  ASSERT_EQ(gTestToolMain.Args.size(), 3u);
  EXPECT_EQ(gTestToolMain.Args[1], "/N:A\xE9/");
  EXPECT_EQ(gTestToolMain.Args[2], "");
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, OnlyTheLowHalfOfTheCountIsUsed) {
  OfferParameters({u"t.efi", u"/I"});
  Parameters.Argc = 0x100000002ULL;
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Argc, 2u);
  ExpectCleanEnd();
}

// The parser moves an element forward within its own string and writes
// into it; the strings must still be freed once each, where they began.
void MoveElementsLikeTheParser(UINT32 Argc, CHAR8** Argv) {
  Argv[1] += 3;  // past "/C:"
  Argv[1][0] = 'X';
  Argv[2] = nullptr;
}

TEST_F(ShellEntryTest, StringsAreFreedByTheirAllocatedAddresses) {
  OfferParameters({u"t.efi", u"/C:Vol1", u"/Y"});
  gTestToolMain.Body = MoveElementsLikeTheParser;
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Fake.Freed.size(), 4u);  // three strings and the array
  ExpectCleanEnd();
}

TEST_F(ShellEntryTest, ConsoleStateIsResetBeforeAnything) {
  OfferParameters({u"t.efi"});
  gTextAttribute = 0x1E;  // left behind by an earlier image in this process
  gTestToolMain.Body = [](UINT32, CHAR8**) { ConsolePrint("run"); };
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Fake.ConOut.Log, "@07[run]@07");
}

TEST_F(ShellEntryTest, TheMainRoutineSeesTheImageAndItsTables) {
  OfferParameters({u"t.efi"});
  EfiRecordTables(nullptr, nullptr);
  gTestToolMain.Body = [](UINT32, CHAR8**) {
    EXPECT_EQ(gImageHandle, gFake->ImageHandle);
    EXPECT_EQ(gST, &gFake->System);
    EXPECT_EQ(gBS, &gFake->Boot);
  };
  EXPECT_EQ(Start(), EFI_SUCCESS);
}

// Out of pool for the array (attempt 1) or for the string of argument i
// (attempt i + 2): nothing printed, nothing run, nothing left.
TEST_F(ShellEntryTest, OutOfMemoryFreesWhatWasTaken) {
  for (unsigned Failing = 1; Failing <= 4; Failing++) {
    SCOPED_TRACE(Failing);
    FakeFirmwareStart(&Fake);
    ResetTestToolMain();
    OfferParameters({u"t.efi", u"/C", u"/L:1"});
    Fake.FailAllocation = Failing;
    EXPECT_EQ(Start(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(gTestToolMain.Calls, 0u);
    EXPECT_EQ(Fake.Allocations, Failing);
    EXPECT_EQ(Fake.Freed.size(), Failing - 1);
    EXPECT_EQ(Fake.ConOut.Log, "");
    ExpectCleanEnd();
  }
}

TEST_F(ShellEntryTest, LongestArgumentIsConverted) {
  const std::u16string Longest(65535, u'a');
  OfferParameters({u"t.efi", Longest});
  EXPECT_EQ(Start(), EFI_SUCCESS);
  ASSERT_EQ(gTestToolMain.Args.size(), 2u);
  EXPECT_EQ(gTestToolMain.Args[1], std::string(65535, 'a'));
  ExpectCleanEnd();
}

// 65,536 characters do not fit a 16-bit count: the whole command line is
// refused before the main routine runs, without a message.
TEST_F(ShellEntryTest, TooLongArgumentRefusesTheCommandLine) {
  OfferParameters({u"t.efi", std::u16string(65536, u'b'), u"/Y"});
  EXPECT_EQ(Start(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  EXPECT_EQ(Fake.Allocations, 2u);  // the array and argument 0, no more
  EXPECT_EQ(Fake.ConOut.Log, "");
  ExpectCleanEnd();
}

// An argument whose NUL is further than 65,536 characters away is never
// read past that point (the vector holds exactly 65,536 characters and no
// NUL; a read beyond it is caught by the address sanitizer).
TEST_F(ShellEntryTest, UnterminatedArgumentIsNotReadPastTheLimit) {
  std::vector<CHAR16> Unterminated(65536, u'c');
  OfferParameters({u"t.efi"});
  ParameterArgs.Argv.push_back(Unterminated.data());
  Parameters.Argv = ParameterArgs.Argv.data();
  Parameters.Argc = 2;
  EXPECT_EQ(Start(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  ExpectCleanEnd();
}

}  // namespace
