// The shell entry on the host firmware: which shell protocol is used, how
// arguments arrive, that every allocation is freed and the protocol closed,
// and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/shell_entry.h"
#include "frame_hooks.h"
#include "tests/fixture/host_fixture.h"

namespace {

EFI_STATUS EFIAPI ShellTestEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return ShellEntry(ImageHandle, SystemTable, TestToolMain);
}

// A command line of the test's own, put in place of the one the firmware
// gives: UCS-2 strings and their vector.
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

bool IsOpenOf(const HOST_PROTOCOL_CALL& Call, const EFI_GUID* Protocol) {
  return !Call.Close && EfiGuidEqual(&Call.Protocol, Protocol);
}

std::vector<const HOST_PROTOCOL_CALL*> OpensOf(const HOST_RUN_RESULT& Result) {
  std::vector<const HOST_PROTOCOL_CALL*> Opens;
  for (const HOST_PROTOCOL_CALL& Call : Result.ProtocolCalls) {
    if (!Call.Close) {
      Opens.push_back(&Call);
    }
  }
  return Opens;
}

unsigned FreedBlocks(const HOST_RUN_RESULT& Result) {
  unsigned Freed = 0;
  for (const HOST_POOL_BLOCK& Block : Result.Blocks) {
    Freed += Block.Freed ? 1 : 0;
  }
  return Freed;
}

class ShellEntryTest : public HostFixtureTest {
 protected:
  void SetUp() override { ResetTestToolMain(); }
  // A fresh firmware offering the shell protocols Shell names ("parameters",
  // "interface" for the legacy one, "both", "none"), with Args after the
  // program name, whose console logs its calls.
  void StartShell(const char* Shell, const std::vector<std::u16string>& Args, UINT32 FailAllocation = 0) {
    HOST_RUN_REQUEST Request = HostFirmwareRequest(std::string("shell = ") + Shell + "\n");
    Request.WideArgs = Args;
    Request.ConsoleCalls = true;
    Request.FailAllocation = FailAllocation;
    Start(Request);
  }
  template <typename PROTOCOL>
  PROTOCOL* Offered(const EFI_GUID* Guid) {
    VOID* Interface = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(Firmware.ImageHandle, Guid, &Interface), EFI_SUCCESS);
    return static_cast<PROTOCOL*>(Interface);
  }
  EFI_STATUS Run() { return Enter(ShellTestEntry); }

  // What every run must leave behind: no pool, no open protocol, and every
  // open as the entry makes it: by handle, on its own image, for itself.
  void ExpectCleanEnd(const HOST_RUN_RESULT& Result) {
    EXPECT_EQ(Result.Error, "");
    for (const HOST_PROTOCOL_CALL& Call : Result.ProtocolCalls) {
      EXPECT_EQ(Call.Handle, Firmware.ImageHandle);
      EXPECT_EQ(Call.Agent, Firmware.ImageHandle);
      EXPECT_EQ(Call.Controller, nullptr);
      if (Call.Close) {
        EXPECT_EQ(Call.Status, EFI_SUCCESS) << "a close of what was not open";
      } else {
        EXPECT_EQ(Call.Attributes, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
      }
    }
  }

  SHELL_ARGS OwnArgs;
};

TEST_F(ShellEntryTest, ParametersProtocolAfterTheLegacyInterface) {
  StartShell("parameters", {u"/I"});
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Calls, 1u);
  EXPECT_EQ(gTestToolMain.Argc, 2u);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"TolvekSata.efi", "/I"}));
  HOST_RUN_RESULT Result = Finish();
  std::vector<const HOST_PROTOCOL_CALL*> Opens = OpensOf(Result);
  ASSERT_EQ(Opens.size(), 2u);
  EXPECT_TRUE(IsOpenOf(*Opens[0], &gEfiShellInterfaceGuid));
  EXPECT_TRUE(IsOpenOf(*Opens[1], &gEfiShellParametersProtocolGuid));
  // One string of count + 1 bytes per argument, after the array.
  ASSERT_EQ(Result.Blocks.size(), 3u);
  EXPECT_EQ(Result.Blocks[1].Size, 15u);
  EXPECT_EQ(Result.Blocks[2].Size, 3u);
  EXPECT_EQ(Result.Output, "");
  ExpectCleanEnd(Result);
}

TEST_F(ShellEntryTest, LegacyInterfaceWinsAndParametersAreNeverOpened) {
  StartShell("both", {u"/ST"});
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters = Offered<EFI_SHELL_PARAMETERS_PROTOCOL>(&gEfiShellParametersProtocolGuid);
  BuildArgs(&OwnArgs, {u"params.efi", u"/V"});
  Parameters->Argv = OwnArgs.Argv.data();
  Parameters->Argc = OwnArgs.Argv.size();
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"TolvekSata.efi", "/ST"}));
  HOST_RUN_RESULT Result = Finish();
  std::vector<const HOST_PROTOCOL_CALL*> Opens = OpensOf(Result);
  ASSERT_EQ(Opens.size(), 1u);
  EXPECT_TRUE(IsOpenOf(*Opens[0], &gEfiShellInterfaceGuid));
  ExpectCleanEnd(Result);
}

TEST_F(ShellEntryTest, OnlyTheProgramName) {
  StartShell("interface", {});
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Argc, 1u);
  EXPECT_EQ(gTestToolMain.Args, (std::vector<std::string>{"TolvekSata.efi"}));
  ExpectCleanEnd(Finish());
}

TEST_F(ShellEntryTest, NoShellProtocolPrintsTheSecondStatus) {
  StartShell("none", {});
  EXPECT_EQ(Run(), EFI_UNSUPPORTED);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(Result.Allocations, 0u);
  EXPECT_EQ(Result.Output,
            "@07[ERROR: Failed to open Shell Interface AND Shell Parameters protocol (EFI_UNSUPPORTED);"
            "exiting...\r\n]@07");
  EXPECT_EQ(OpensOf(Result).size(), 2u);
  ExpectCleanEnd(Result);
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
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Result);
    StartShell("parameters", {u"/C"});
    gTestToolMain.Result = Case.Result;
    EXPECT_EQ(Run(), Case.Expected);
    ExpectCleanEnd(Finish());
  }
}

TEST_F(ShellEntryTest, CharactersAreNarrowedToTheirLowByte) {
  StartShell("parameters", {u"/N:\u0141\u00E9\uFF2F", u""});
  EXPECT_EQ(Run(), EFI_SUCCESS);
  ASSERT_EQ(gTestToolMain.Args.size(), 3u);
  EXPECT_EQ(gTestToolMain.Args[1], "/N:A\xE9/");
  EXPECT_EQ(gTestToolMain.Args[2], "");
  ExpectCleanEnd(Finish());
}

TEST_F(ShellEntryTest, OnlyTheLowHalfOfTheCountIsUsed) {
  StartShell("parameters", {u"/I"});
  Offered<EFI_SHELL_PARAMETERS_PROTOCOL>(&gEfiShellParametersProtocolGuid)->Argc = 0x100000002ULL;
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Argc, 2u);
  ExpectCleanEnd(Finish());
}

// The parser moves an element forward within its own string and writes
// into it; the strings must still be freed once each, where they began.
void MoveElementsLikeTheParser(UINT32 Argc, CHAR8** Argv) {
  Argv[1] += 3;  // past "/C:"
  Argv[1][0] = 'X';
  Argv[2] = nullptr;
}

TEST_F(ShellEntryTest, StringsAreFreedByTheirAllocatedAddresses) {
  StartShell("parameters", {u"/C:Vol1", u"/Y"});
  gTestToolMain.Body = MoveElementsLikeTheParser;
  EXPECT_EQ(Run(), EFI_SUCCESS);
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(FreedBlocks(Result), 4u);  // three strings and the array
  ExpectCleanEnd(Result);
}

TEST_F(ShellEntryTest, ConsoleStateIsResetBeforeAnything) {
  StartShell("parameters", {});
  gTextAttribute = 0x1E;  // left behind by an earlier image in this process
  gTestToolMain.Body = [](UINT32, CHAR8**) { ConsolePrint("run"); };
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Finish().Output, "@07[run]@07");
}

HOST_FIXTURE gStarted;

TEST_F(ShellEntryTest, TheMainRoutineSeesTheImageAndItsTables) {
  StartShell("parameters", {});
  gStarted = Firmware;
  EfiRecordTables(nullptr, nullptr);
  gTestToolMain.Body = [](UINT32, CHAR8**) {
    EXPECT_EQ(gImageHandle, gStarted.ImageHandle);
    EXPECT_EQ(gST, gStarted.SystemTable);
    EXPECT_EQ(gBS, gStarted.SystemTable->BootServices);
  };
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(gTestToolMain.Calls, 1u);
}

// Out of pool for the array (attempt 1) or for the string of argument i
// (attempt i + 2): nothing printed, nothing run, nothing left.
TEST_F(ShellEntryTest, OutOfMemoryFreesWhatWasTaken) {
  for (unsigned Failing = 1; Failing <= 4; Failing++) {
    SCOPED_TRACE(Failing);
    ResetTestToolMain();
    StartShell("parameters", {u"/C", u"/L:1"}, Failing);
    EXPECT_EQ(Run(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(gTestToolMain.Calls, 0u);
    HOST_RUN_RESULT Result = Finish();
    EXPECT_EQ(Result.Allocations, Failing);
    EXPECT_EQ(FreedBlocks(Result), Failing - 1);
    EXPECT_EQ(Result.Output, "");
    ExpectCleanEnd(Result);
  }
}

TEST_F(ShellEntryTest, LongestArgumentIsConverted) {
  StartShell("parameters", {std::u16string(65535, u'a')});
  EXPECT_EQ(Run(), EFI_SUCCESS);
  ASSERT_EQ(gTestToolMain.Args.size(), 2u);
  EXPECT_EQ(gTestToolMain.Args[1], std::string(65535, 'a'));
  ExpectCleanEnd(Finish());
}

// 65,536 characters do not fit a 16-bit count: the whole command line is
// refused before the main routine runs, without a message.
TEST_F(ShellEntryTest, TooLongArgumentRefusesTheCommandLine) {
  StartShell("parameters", {std::u16string(65536, u'b'), u"/Y"});
  EXPECT_EQ(Run(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  HOST_RUN_RESULT Result = Finish();
  EXPECT_EQ(Result.Allocations, 2u);  // the array and argument 0, no more
  EXPECT_EQ(Result.Output, "");
  ExpectCleanEnd(Result);
}

// An argument whose NUL is further than 65,536 characters away is never
// read past that point (the vector holds exactly 65,536 characters and no
// NUL; a read beyond it is caught by the address sanitizer).
TEST_F(ShellEntryTest, UnterminatedArgumentIsNotReadPastTheLimit) {
  std::vector<CHAR16> Unterminated(65536, u'c');
  StartShell("parameters", {});
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters = Offered<EFI_SHELL_PARAMETERS_PROTOCOL>(&gEfiShellParametersProtocolGuid);
  BuildArgs(&OwnArgs, {u"t.efi"});
  OwnArgs.Argv.push_back(Unterminated.data());
  Parameters->Argv = OwnArgs.Argv.data();
  Parameters->Argc = 2;
  EXPECT_EQ(Run(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gTestToolMain.Calls, 0u);
  ExpectCleanEnd(Finish());
}

}  // namespace
