// The host firmware itself, run with small images of its own: each broken
// invariant is detected and named, a well-behaved image passes, and the
// firmware offers what the scenario asks for.
#include <gtest/gtest.h>

#include <string>

#include "host/host_image_runs.h"

namespace {

// What the images saw, for the checks after the run.
std::string gSeen;

// Widens the text to the 16-bit characters the console takes. Text beyond 255 characters is cut.
void Print(EFI_SYSTEM_TABLE* St, const char* Text) {
  CHAR16 Wide[256];
  size_t I = 0;
  // The limit of 255 keeps the last of the 256 elements free for the terminator.
  for (; Text[I] != 0 && I < 255; I++) {
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is signed, a
    // direct conversion would give 0xFFE9.
    Wide[I] = static_cast<unsigned char>(Text[I]);
  }
  Wide[I] = 0;
  St->ConOut->OutputString(St->ConOut, Wide);
}

// Waits and then reads, ignoring both statuses, so an image built on it goes on after a failed
// wait. One call uses up one key of the script when both steps work.
EFI_INPUT_KEY ReadKey(EFI_SYSTEM_TABLE* St) {
  UINTN Index = 0;
  EFI_EVENT Event = St->ConIn->WaitForKey;
  St->BootServices->WaitForEvent(1, &Event, &Index);
  // Zeroed so that a read that fails without storing a key shows up as scan code 0 and character
  // 0, not as leftover stack contents.
  EFI_INPUT_KEY Key{};
  St->ConIn->ReadKeyStroke(St->ConIn, &Key);
  return Key;
}

// The status is dropped and the images use the result unchecked, so they need a scenario with at
// least one driver instance.
RAID_CONFIG_PROTOCOL* FirstDriver(EFI_SYSTEM_TABLE* St) {
  VOID* Interface = nullptr;
  St->BootServices->LocateProtocol(&gRaidConfigProtocolGuid, nullptr, &Interface);
  return static_cast<RAID_CONFIG_PROTOCOL*>(Interface);
}

// ---------------------------------------------------------------------------
// The images

EFI_STATUS EFIAPI WellBehavedImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  // This block and the handle buffer below are the two allocations that EachRunStartsFresh counts.
  VOID* Block = nullptr;
  Bs->AllocatePool(EfiBootServicesData, 16, &Block);
  Bs->FreePool(Block);
  VOID* Params = nullptr;
  // The image is both the handle and the agent of the open. The close has to repeat the same
  // handle, protocol, agent and controller, or the open stays on the books.
  Bs->OpenProtocol(Image, &gEfiShellParametersProtocolGuid, &Params, Image, nullptr,
                   EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  Bs->CloseProtocol(Image, &gEfiShellParametersProtocolGuid, Image, nullptr);
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  Bs->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr, &Count, &Handles);
  // LocateHandleBuffer allocates the buffer from pool and leaves it to the caller, so without this
  // call the run would end with a leak.
  Bs->FreePool(Handles);
  St->ConOut->SetAttribute(St->ConOut, 0x0C);
  Print(St, "red\r\n");
  // The run's final check expects attribute 07, so the colour has to be put back before the
  // return.
  St->ConOut->SetAttribute(St->ConOut, 0x07);
  // Takes the single "y" of its script; run with no keys, this image would end with the keys used
  // up.
  ReadKey(St);
  return EFI_SUCCESS;
}

// The image reports success, yet the run must end with 126: the checks after the run outweigh the
// image's own status.
EFI_STATUS EFIAPI LeakingImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Block = nullptr;
  St->BootServices->AllocatePool(EfiBootServicesData, 24, &Block);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DoubleFreeImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Block = nullptr;
  St->BootServices->AllocatePool(EfiBootServicesData, 8, &Block);
  St->BootServices->FreePool(Block);
  // Block still holds the old address, so the firmware has to remember freed blocks to name this
  // one by its number and its size of 8 bytes.
  St->BootServices->FreePool(Block);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ForeignFreeImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  // A local variable has an address that AllocatePool did not hand out. The message quotes that
  // address, which is why the table row holds just the end of the line.
  UINT64 NotPool = 0;
  St->BootServices->FreePool(&NotPool);
  return EFI_SUCCESS;
}

// A null FreePool is refused and is no fault of the run.
EFI_STATUS EFIAPI NullFreeImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  // Any other answer becomes EFI_ABORTED, which would spoil the exit code 0 that the table
  // expects. The refusal is thus checked through the image's status.
  return St->BootServices->FreePool(nullptr) == EFI_INVALID_PARAMETER ? EFI_SUCCESS : EFI_ABORTED;
}

// Serves twice: as the plain fault in the table, and in the fault tests to show that an open
// without a close is reported even when closing is set to fail.
EFI_STATUS EFIAPI UnclosedImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Params = nullptr;
  St->BootServices->OpenProtocol(Image, &gEfiShellParametersProtocolGuid, &Params, Image, nullptr,
                                 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  return EFI_SUCCESS;
}

// Loader data: the images take boot-services data alone.
EFI_STATUS EFIAPI OtherPoolTypeImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Block = nullptr;
  St->BootServices->AllocatePool(EfiLoaderData, 8, &Block);
  // The block is given back so that its memory type is the only thing wrong with the run; a leak
  // would add a second line to the report.
  St->BootServices->FreePool(Block);
  return EFI_SUCCESS;
}

// Waits on an event that is none: firmware refuses, and the image would wait
// for nothing.
EFI_STATUS EFIAPI BadWaitImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  UINTN Index = 0;
  int NoEvent = 0;
  // The address of a plain int stands in for an event the firmware did not create.
  EFI_EVENT Events[2] = {St->ConIn->WaitForKey, &NoEvent};
  St->BootServices->WaitForEvent(2, Events, &Index);
  // This wait names only the key event but passes no place for the index. The expected report
  // counts 2 calls, so this one is held against the image as well.
  St->BootServices->WaitForEvent(1, Events, nullptr);
  return EFI_SUCCESS;
}

// Sets the colour and returns without restoring it, as an error path that forgets the reset would.
EFI_STATUS EFIAPI ColourLeftImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  St->ConOut->SetAttribute(St->ConOut, 0x0C);
  Print(St, "ERROR: x\r\n");
  return EFI_SUCCESS;
}

// Waits for keys for ever: in firmware this would hang.
EFI_STATUS EFIAPI GreedyImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Block = nullptr;
  // Still held when the firmware ends the image. The expected report has only the line on the
  // keys, so a block that an interrupted image had no chance to free is not reported as a leak.
  St->BootServices->AllocatePool(EfiBootServicesData, 32, &Block);
  // The loop has no exit of its own. With "yy" scripted, the third request ends the image from
  // inside the firmware.
  for (;;) {
    ReadKey(St);
  }
}

// Polls without waiting: must not hang either.
EFI_STATUS EFIAPI PollingImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_INPUT_KEY Key{};
  // Only a successful read of 'q' ends the loop. The script "ab" holds none, so the third read
  // finds the keys used up and the firmware has to stop the image there, without any wait.
  while (St->ConIn->ReadKeyStroke(St->ConIn, &Key) != EFI_SUCCESS || Key.UnicodeChar != 'q') {
  }
  return EFI_SUCCESS;
}

// The key read here is the answer to a confirmation. After n, N or Esc a changing driver call is a
// fault; after y it is allowed.
EFI_STATUS EFIAPI ChangeAfterNoImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  // A reading call placed first makes MarkSpare the second driver call, which checks the number in
  // the message.
  Driver->GetDiskCount();
  ReadKey(St);
  Driver->MarkSpare(2);
  return EFI_SUCCESS;
}

// The mirror image of ChangeAfterNoImage: the change comes before the answer, and after it the
// driver is only read, so a "n" breaks no rule.
EFI_STATUS EFIAPI ChangeBeforeNoImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  Driver->MarkSpare(2);
  ReadKey(St);
  Driver->GetDiskCount();
  return EFI_SUCCESS;
}

// Reads one key, commits, and fails: as a command that commits after its
// failure would.
EFI_STATUS EFIAPI CommitAfterFailureImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  ReadKey(St);
  // The commit comes after the answer and before a failing return, so the script "n" breaks two
  // rules at once and the report has two lines, while "y" breaks one.
  Driver->CommitChanges(Driver);
  return EFI_INVALID_PARAMETER;
}

// Returns success and reads no key, so the repeated commit is the only fault to report.
EFI_STATUS EFIAPI CommitTwiceImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  Driver->CommitChanges(Driver);
  Driver->CommitChanges(Driver);
  return EFI_SUCCESS;
}

// A change followed by a single commit is the proper order; CommittedStateIsHandedBack uses it to
// obtain a state that can be loaded again.
EFI_STATUS EFIAPI CommitOnceImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  RAID_CONFIG_PROTOCOL* Driver = FirstDriver(St);
  Driver->MarkSpare(2);
  Driver->CommitChanges(Driver);
  return EFI_SUCCESS;
}

// Touches nothing but the keyboard, which makes it the neutral image for tests of scripts and
// scenarios.
EFI_STATUS EFIAPI ReadOneKeyImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  ReadKey(St);
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------
// Invariants: each fault is caught and named; a good image passes.

struct INVARIANT_CASE {
  const char* Name;
  HOST_IMAGE_ENTRY Entry;
  // Arguments matter to the rules too: a commit after a failure is judged by the command given
  // here, as SpareCommandMayCommitAfterFailure shows.
  std::vector<std::string> Args;
  // The script: a plain character is one key, a name in braces is one step, and an empty script
  // suits an image that reads no key.
  const char* Keys;
  // 126 stands for a broken invariant and 125 for a run the harness had to give up, as when the
  // keys are used up or the script is bad.
  int ExitCode;
  const char* Error;  // the whole Error text; without its line end, a part of its one line
};

// Rows differ from a good run in as little as possible, so the expected text holds every line of
// the report. Adding a second fault to an image changes the text its row must expect.
const INVARIANT_CASE kInvariantCases[] = {
    {"well behaved", WellBehavedImage, {}, "y", 0, ""},
    {"null FreePool", NullFreeImage, {}, "", 0, ""},
    {"leak", LeakingImage, {}, "", 126, "pool allocation #1 (24 bytes) never freed\n"},
    {"double free", DoubleFreeImage, {}, "", 126, " (pool allocation #1, 8 bytes) a second time"},
    {"foreign free", ForeignFreeImage, {}, "", 126, ", which is no pool block"},
    {"unclosed protocol", UnclosedImage, {}, "", 126,
     "EFI_SHELL_PARAMETERS_PROTOCOL opened on the image by the image and never closed (1 open)\n"},
    {"attribute left", ColourLeftImage, {}, "", 126, "console left at attribute {0C}, not {07}\n"},
    {"other pool type", OtherPoolTypeImage, {}, "", 126,
     "pool allocation #1 asks for memory type 2, not boot-services data\n"},
    {"bad wait", BadWaitImage, {}, "", 126, "WaitForEvent called 2 times on something else than the key event alone\n"},
    {"keys used up", GreedyImage, {}, "yy", 125, "keys used up: the image asked for key 3, but 2 were scripted\n"},
    {"keys used up polling", PollingImage, {}, "ab", 125,
     "keys used up: the image asked for key 3, but 2 were scripted\n"},
    {"change after n", ChangeAfterNoImage, {}, "n", 126, "MarkSpare (driver call 2) ran after the answer n\n"},
    {"change after N", ChangeAfterNoImage, {}, "N", 126, "MarkSpare (driver call 2) ran after the answer N\n"},
    {"change after esc", ChangeAfterNoImage, {}, "{esc}", 126,
     "MarkSpare (driver call 2) ran after the answer {esc}\n"},
    {"change after y", ChangeAfterNoImage, {}, "y", 0, ""},
    {"change before n", ChangeBeforeNoImage, {}, "n", 0, ""},
    {"commit after failure", CommitAfterFailureImage, {"/D:Vol"}, "y", 126,
     "CommitChanges ran although the run failed (status 0x8000000000000002)\n"},
    {"commit after no", CommitAfterFailureImage, {"/D:Vol"}, "n", 126,
     "CommitChanges (driver call 1) ran after the answer n\n"
     "CommitChanges ran although the run failed (status 0x8000000000000002)\n"},
    {"commit twice", CommitTwiceImage, {}, "", 126, "CommitChanges ran 2 times\n"},
};

TEST(HostFirmwareInvariants, EachFaultIsNamed) {
  for (const INVARIANT_CASE& Case : kInvariantCases) {
    // A new request for each row keeps keys and arguments of one case out of the next.
    HOST_RUN_REQUEST Request;
    Request.Entry = Case.Entry;
    Request.Args = Case.Args;
    Request.Keys = Case.Keys;
    HOST_RUN_RESULT Result = HostRunTool(Request);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Case.Name << ": " << Result.Error;
    std::string Expected = Case.Error;
    // The size test comes first because back() may not be called on an empty string. An empty
    // Expected goes to the exact comparison below and so demands a report without any problem.
    if (Expected.size() > 0 && Expected.back() != '\n') {
      // The line names an address, which differs from run to run.
      EXPECT_NE(Result.Error.find(Expected), std::string::npos) << Case.Name << ": " << Result.Error;
      // The first line end must be the last character, which proves that the report is exactly one
      // line and hides no second problem.
      EXPECT_EQ(Result.Error.find('\n'), Result.Error.size() - 1) << Case.Name << ": " << Result.Error;
    } else {
      EXPECT_EQ(Result.Error, Expected) << Case.Name;
    }
  }
}

// /SP commits whatever its result, in every spelling the tool accepts.
TEST(HostFirmwareInvariants, SpareCommandMayCommitAfterFailure) {
  struct SPARE_CASE {
    // A std::string and not a C string, since one row carries a NUL inside: its length of 5 covers
    // "/SP", the NUL and the "x" behind it.
    std::string Arg;
    bool Spare;
  };
  const SPARE_CASE Cases[] = {
      {"/SP", true},  {"-sp", true},   {"+Sp", true},   {"/sP:0.1", true}, {"/SP+", true},
      {"/SP-", true}, {"/SPX", false}, {"/S", false},   {"SP", false},     {"/SPARE", false},
      {std::string("/SP\0x", 5), true},  // the tool reads an argument up to its NUL
  };
  for (const SPARE_CASE& Case : Cases) {
    HOST_RUN_REQUEST Request;
    Request.Entry = CommitAfterFailureImage;
    // The switch comes second, so the rule has to look past the first argument to find it.
    Request.Args = {"/DS:0.1", Case.Arg};
    Request.Keys = "y";
    HOST_RUN_RESULT Result = HostRunTool(Request);
    // When the commit is excused, the image's own failure shows through: EFI_INVALID_PARAMETER has
    // error code 2, and so the exit code is 2. Otherwise the broken rule turns it into 126.
    EXPECT_EQ(Result.ExitCode, Case.Spare ? 2 : 126) << Case.Arg << ": " << Result.Error;
  }
}

TEST(HostFirmwareKeys, LeftoverKeysAreCounted) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ReadOneKeyImage;
  Request.Keys = "y{enter}n";
  HOST_RUN_RESULT Result = HostRunTool(Request);
  // Three keys are scripted and one is read. The two left over are counted but are no fault; a
  // test that cares has to check KeysLeft itself.
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.KeysLeft, 2u);
  // Stops the test here if the list is empty, since the next line indexes it.
  ASSERT_EQ(Result.KeysRead.size(), 1u);
  EXPECT_EQ(Result.KeysRead[0].Key, "y");
}

// A scan key with a character, a character by its code, and the steps at
// which a wait or a read fails and takes the step.
EFI_STATUS EFIAPI ScanAndCharacterImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  for (int I = 0; I < 3; I++) {
    EFI_INPUT_KEY Key = ReadKey(St);
    // Written as scan code, plus sign, character code, so both halves of a key are checked
    // together.
    gSeen += std::to_string(Key.ScanCode) + "+" + std::to_string(Key.UnicodeChar) + " ";
  }
  return EFI_SUCCESS;
}

TEST(HostFirmwareKeys, StepsOfTheScript) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ScanAndCharacterImage;
  // Names are accepted in either case and recorded in one fixed spelling: {UP+y} comes back as
  // {up+y}, {u+0179} as {U+0179}.
  Request.Keys = "{UP+y}{esc+N}{u+0179}";
  gSeen.clear();
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.Error, "");
  // Up is scan code 1 and Esc is 23; 'y' is 121, 'N' is 78, and hexadecimal 0179 is 377.
  EXPECT_EQ(gSeen, "1+121 23+78 0+377 ");
  ASSERT_EQ(Result.KeysRead.size(), 3u);
  EXPECT_EQ(Result.KeysRead[0].Key, "{up+y}");
  EXPECT_EQ(Result.KeysRead[1].Key, "{esc+N}");  // no answer no: Esc with a character
  EXPECT_EQ(Result.KeysRead[2].Key, "{U+0179}");
  // Each script breaks the syntax once: no character after the plus, a character on a key that
  // takes none, two characters, no digits, five digits, and a digit that is not hexadecimal.
  for (const char* Bad : {"{up+}", "{enter+y}", "{up+yy}", "{U+}", "{U+12345}", "{U+12G}"}) {
    Request.Keys = Bad;
    EXPECT_EQ(HostRunTool(Request).ExitCode, 125) << Bad;
  }
}

TEST(HostFirmwareKeys, UnknownKeyNameIsAHarnessError) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ReadOneKeyImage;
  // The image reads just the "y", so the bad name behind it is reported although no read would
  // have reached it.
  Request.Keys = "y{escape}";
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.ExitCode, 125);
  EXPECT_EQ(Result.Error,
            "bad key \"{escape}\" in \"y{escape}\" (named keys: {esc} {enter} {up} {down}, {up+y}, {U+0179}, "
            "{wait-error} {no-key} {read-error})\n");
}

// A run after a faulty one starts from a fresh firmware.
TEST(HostFirmwareRuns, EachRunStartsFresh) {
  // Two kinds of leftovers are tried: an image cut off while holding a block, and one that
  // returned with a protocol open. Neither may show in the good run that follows.
  HOST_RUN_REQUEST Faulty;
  Faulty.Entry = GreedyImage;
  EXPECT_EQ(HostRunTool(Faulty).ExitCode, 125);
  Faulty.Entry = UnclosedImage;
  EXPECT_EQ(HostRunTool(Faulty).ExitCode, 126);
  HOST_RUN_REQUEST Good;
  Good.Entry = WellBehavedImage;
  Good.Keys = "y";
  HOST_RUN_RESULT Result = HostRunTool(Good);
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "red\r\n");
  EXPECT_EQ(Result.Allocations, 2u);  // its own block and the handle buffer
}

// Only a commit yields a state to write back, and that state loads again.
TEST(HostFirmwareRuns, CommittedStateIsHandedBack) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ReadOneKeyImage;
  Request.Keys = "y";
  HOST_RUN_RESULT Uncommitted = HostRunTool(Request);
  // This run succeeds but does not commit, so an empty state has to mean that there is nothing to
  // write back.
  EXPECT_EQ(Uncommitted.Commits, 0u);
  EXPECT_EQ(Uncommitted.CommittedState, "");

  Request.Entry = CommitOnceImage;
  Request.Keys = "";
  HOST_RUN_RESULT Committed = HostRunTool(Request);
  EXPECT_EQ(Committed.Error, "");
  EXPECT_EQ(Committed.Commits, 1u);
  // Asserted, because an empty text passed on as a scenario would no longer test that the
  // committed state can be loaded.
  ASSERT_NE(Committed.CommittedState, "");

  Request.Entry = ReadOneKeyImage;
  Request.Keys = "y";
  Request.ScenarioText = Committed.CommittedState;
  HOST_RUN_RESULT Again = HostRunTool(Request);
  EXPECT_EQ(Again.ExitCode, 0) << Again.Error;
}

TEST(HostFirmwareRuns, BadScenarioIsAHarnessErrorNamingTheLine) {
  HOST_RUN_REQUEST Request;
  Request.Entry = ReadOneKeyImage;
  Request.ScenarioText = "[firmware]\nconsole = 80x25\nshell = sideways\n";
  Request.ScenarioName = "bad.scn";
  HOST_RUN_RESULT Result = HostRunTool(Request);
  EXPECT_EQ(Result.ExitCode, 125);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the message stays free.
  EXPECT_EQ(Result.Error.rfind("bad.scn:3: shell", 0), 0u) << Result.Error;
}

}  // namespace

// ---------------------------------------------------------------------------
// Service faults: the n-th call fails as the scenario asks, and what the
// image could not help is not held against it.

EFI_STATUS EFIAPI OpenAndCloseTwiceImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Params = nullptr;
  EFI_BOOT_SERVICES* Bs = St->BootServices;
  // Appends one "open/close" pair of statuses per round, with 0 for success, and relies on
  // RunWithFirmware having cleared gSeen.
  for (int I = 0; I < 2; I++) {
    EFI_STATUS Open = Bs->OpenProtocol(Image, &gEfiShellParametersProtocolGuid, &Params, Image, nullptr,
                                       EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
    // Called even when the open failed. With fail_open_protocol = 2 the second round has nothing
    // to close, which gives EFI_NOT_FOUND.
    EFI_STATUS Close = Bs->CloseProtocol(Image, &gEfiShellParametersProtocolGuid, Image, nullptr);
    gSeen += std::to_string(Open) + "/" + std::to_string(Close) + " ";
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WaitAndReadTwiceImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  for (int I = 0; I < 2; I++) {
    UINTN Index = 0;
    EFI_EVENT Event = St->ConIn->WaitForKey;
    EFI_STATUS Wait = St->BootServices->WaitForEvent(1, &Event, &Index);
    EFI_INPUT_KEY Key{};
    // Reads whatever the wait returned: a failed wait takes no ordinary key, so with "ab" and the
    // first wait failing the read still gets 'a'.
    EFI_STATUS Read = St->ConIn->ReadKeyStroke(St->ConIn, &Key);
    gSeen += std::to_string(Wait) + "/" + std::to_string(Read) + ":";
    // A dash marks a read that brought no character, so a missing key cannot be mistaken for an
    // empty entry.
    gSeen += Key.UnicodeChar != 0 ? std::string(1, static_cast<char>(Key.UnicodeChar)) : "-";
    gSeen += " ";
  }
  return EFI_SUCCESS;
}

// Reads without waiting, to show that a {wait-error} step is used up by a read too: the first read
// answers EFI_NOT_READY, the second gets the 'a'.
EFI_STATUS EFIAPI ReadTwiceImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  for (int I = 0; I < 2; I++) {
    EFI_INPUT_KEY Key{};
    EFI_STATUS Read = St->ConIn->ReadKeyStroke(St->ConIn, &Key);
    gSeen += std::to_string(Read) + ":";
    gSeen += Key.UnicodeChar != 0 ? std::string(1, static_cast<char>(Key.UnicodeChar)) : "-";
    gSeen += " ";
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  VOID* Bridge = nullptr;
  gSeen += std::to_string(St->BootServices->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, &Bridge));
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  gSeen += " " + std::to_string(St->BootServices->LocateHandleBuffer(ByProtocol, &gRaidConfigProtocolGuid, nullptr,
                                                                      &Count, &Handles)) + " ";
  // A failed LocateHandleBuffer leaves the pointer at its null start value, and then there is no
  // buffer to give back.
  if (Handles != nullptr) {
    St->BootServices->FreePool(Handles);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NoKeyboardImage(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  // Only compares the pointer, since with keyboard = none there is no input protocol to call.
  gSeen = St->ConIn == nullptr ? "no ConIn" : "ConIn";
  return EFI_SUCCESS;
}

// Runs an image on the default scenario with extra firmware settings. Lines holds complete
// settings, each with its line end, because the text goes straight behind the section header.
HOST_RUN_RESULT RunWithFirmware(HOST_IMAGE_ENTRY Entry, const std::string& Lines, const std::string& Keys) {
  // gSeen is shared by all images and they append to it, so text from an earlier run has to go
  // first.
  gSeen.clear();
  HOST_RUN_REQUEST Request;
  Request.Entry = Entry;
  Request.ScenarioText = std::string(gSimDefaultScenario) + "[firmware]\n" + Lines;
  Request.Keys = Keys;
  return HostRunTool(Request);
}

TEST(HostFirmwareFaults, TheNthCallFails) {
  // The images print statuses as decimal numbers, so the expected texts are built from the
  // constants in the same way.
  const std::string kFailed = std::to_string(EFI_NOT_FOUND);
  const std::string kUnsupported = std::to_string(EFI_UNSUPPORTED);
  const std::string kDevice = std::to_string(EFI_DEVICE_ERROR);
  const std::string kNotReady = std::to_string(EFI_NOT_READY);
  const struct {
    HOST_IMAGE_ENTRY Entry;
    // A bare number fails that one call, while a trailing plus fails that call and the later ones:
    // 1 spoils the first of two closes, 1+ both.
    const char* Lines;
    const char* Keys;
    std::string Seen;
    // Shows who used up a step: when only the first read fails on the script "ab", the second gets
    // 'a' and 'b' is left, so 1 remains.
    unsigned KeysLeft;
  } Cases[] = {
      {OpenAndCloseTwiceImage, "", "", "0/0 0/0 ", 0},
      {OpenAndCloseTwiceImage, "fail_open_protocol = 2\n", "", "0/0 " + kUnsupported + "/" + kFailed + " ", 0},
      // The refused close leaves the open, but the run is clean: the image asked.
      {OpenAndCloseTwiceImage, "fail_close_protocol = 1\n", "", "0/" + kFailed + " 0/0 ", 0},
      {OpenAndCloseTwiceImage, "fail_close_protocol = 1+\n", "", "0/" + kFailed + " 0/" + kFailed + " ", 0},
      {WaitAndReadTwiceImage, "", "ab", "0/0:a 0/0:b ", 0},
      {WaitAndReadTwiceImage, "fail_wait_for_event = 1\n", "ab", kUnsupported + "/0:a 0/0:b ", 0},
      // A failed read takes no key; a wait before a read that will fail needs none.
      {WaitAndReadTwiceImage, "fail_read_key_stroke = 2\n", "a", "0/0:a 0/" + kDevice + ":- ", 0},
      {WaitAndReadTwiceImage, "fail_read_key_stroke = 1+\n", "", "0/" + kDevice + ":- 0/" + kDevice + ":- ", 0},
      {WaitAndReadTwiceImage, "fail_read_key_stroke = 1\n", "ab", "0/" + kDevice + ":- 0/0:a ", 1},
      // The script's own failing steps, each taken by the call that fails.
      {WaitAndReadTwiceImage, "", "{wait-error}ab", kDevice + "/0:a 0/0:b ", 0},
      {WaitAndReadTwiceImage, "", "{no-key}{read-error}", "0/" + kNotReady + ":- 0/" + kDevice + ":- ", 0},
      // A read at a failing wait finds no key there.
      {ReadTwiceImage, "", "{wait-error}a", kNotReady + ":- 0:a ", 0},
      {LocateImage, "", "", "0 0 ", 0},
      {LocateImage, "fail_locate_protocol = 1\n", "", kFailed + " 0 ", 0},
      {LocateImage, "fail_locate_handle_buffer = 1\n", "", "0 " + kDevice + " ", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Lines);
    HOST_RUN_RESULT Result = RunWithFirmware(Case.Entry, Case.Lines, Case.Keys);
    // An injected failure alone must not count as a fault of the image, so every row expects an
    // empty report.
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(gSeen, Case.Seen);
    EXPECT_EQ(Result.KeysLeft, Case.KeysLeft);
  }
}

TEST(HostFirmwareFaults, AnOpenNeverAskedToCloseIsStillNamed) {
  // Every close would fail here, but the image does not even try one. The excuse for a refused
  // close applies only to an image that asked.
  HOST_RUN_RESULT Result = RunWithFirmware(UnclosedImage, "fail_close_protocol = 1+\n", "");
  EXPECT_EQ(Result.ExitCode, 126);
  EXPECT_EQ(Result.Error,
            "EFI_SHELL_PARAMETERS_PROTOCOL opened on the image by the image and never closed (1 open)\n");
}

TEST(HostFirmwareFaults, WithoutAKeyboard) {
  RunWithFirmware(NoKeyboardImage, "keyboard = none\n", "");
  EXPECT_EQ(gSeen, "no ConIn");
  // The second run is the control: without the setting, the same image must find a keyboard.
  RunWithFirmware(NoKeyboardImage, "", "");
  EXPECT_EQ(gSeen, "ConIn");
}

// ---------------------------------------------------------------------------
// The firmware as a fixture: HostRun's steps one by one, with a test's code
// in place of an image.

TEST(HostFixture, TheTestsCodeIsCheckedAsAnImageIs) {
  HOST_RUN_REQUEST Request;
  // Makes attribute changes visible in the output, as the "{0C}" in the final text shows.
  Request.Attrs = true;
  HOST_FIXTURE Fixture = HostFixtureStart(Request);
  // With no system table the start has failed, and the lines below would use a null pointer.
  ASSERT_NE(Fixture.SystemTable, nullptr) << Fixture.Error;
  EFI_BOOT_SERVICES* Bs = Fixture.SystemTable->BootServices;
  VOID* Kept = nullptr;
  // Left allocated on purpose; being the first allocation, it must appear as #1 with 8 bytes in
  // the report.
  ASSERT_EQ(Bs->AllocatePool(EfiBootServicesData, 8, &Kept), EFI_SUCCESS);
  VOID* Given = nullptr;
  ASSERT_EQ(Bs->AllocatePool(EfiBootServicesData, 5, &Given), EFI_SUCCESS);
  Bs->FreePool(Given);
  Print(Fixture.SystemTable, "taken");
  // Taking the output also removes it, so the finish returns only what was printed afterwards.
  EXPECT_EQ(HostFixtureTakeOutput(), "taken");
  Fixture.SystemTable->ConOut->SetAttribute(Fixture.SystemTable->ConOut, 0x0C);
  Print(Fixture.SystemTable, "left");
  HOST_RUN_RESULT Result = HostFixtureFinish();
  EXPECT_EQ(Result.ExitCode, 126);
  // Both problems are reported, the leak ahead of the console colour. The comparison is exact, so
  // their order counts.
  EXPECT_EQ(Result.Error, "pool allocation #1 (8 bytes) never freed\nconsole left at attribute {0C}, not {07}\n");
  EXPECT_EQ(Result.Output, "{0C}left");
  // Blocks lists allocations in the order they were made and keeps the freed ones, marked as such,
  // so sizes can be checked after the run.
  ASSERT_EQ(Result.Blocks.size(), 2u);
  EXPECT_EQ(Result.Blocks[0].Size, 8u);
  EXPECT_FALSE(Result.Blocks[0].Freed);
  EXPECT_EQ(Result.Blocks[1].Size, 5u);
  EXPECT_TRUE(Result.Blocks[1].Freed);
  // Released: the next finish has no run to end.
  EXPECT_EQ(HostFixtureFinish().Error, "the host firmware was not started\n");
}

// Outside an image nothing can be ended: the keyboard answers as one without
// a key, and the harness error waits for the finish.
TEST(HostFixture, KeysUsedUpOutsideAnImage) {
  HOST_RUN_REQUEST Request;
  Request.Keys = "a";
  HOST_FIXTURE Fixture = HostFixtureStart(Request);
  ASSERT_NE(Fixture.SystemTable, nullptr);
  EFI_INPUT_KEY Key = ReadKey(Fixture.SystemTable);
  EXPECT_EQ(Key.UnicodeChar, u'a');
  UINTN Index = 0;
  EFI_EVENT Event = Fixture.SystemTable->ConIn->WaitForKey;
  // With no image to end, the refused wait returns an error to the test's code and the read says
  // no key is ready. Code running here must check these statuses, because nothing stops it.
  EXPECT_EQ(Fixture.SystemTable->BootServices->WaitForEvent(1, &Event, &Index), EFI_DEVICE_ERROR);
  EXPECT_EQ(Fixture.SystemTable->ConIn->ReadKeyStroke(Fixture.SystemTable->ConIn, &Key), EFI_NOT_READY);
  HOST_RUN_RESULT Result = HostFixtureFinish();
  EXPECT_EQ(Result.ExitCode, 125);
  // Two requests were refused but only the first is reported, as key 2. The wording also follows
  // the count: "1 was", not "1 were".
  EXPECT_EQ(Result.Error, "keys used up: the image asked for key 2, but 1 was scripted\n");
}

TEST(HostFixture, AnEntryRunsOnTheStartedFirmware) {
  HOST_RUN_REQUEST Request;
  Request.Keys = "y";
  ASSERT_NE(HostFixtureStart(Request).SystemTable, nullptr);
  // Enter only runs the image and returns its status; the checks and the output come with the
  // finish.
  EXPECT_EQ(HostFixtureEnter(WellBehavedImage), EFI_SUCCESS);
  HOST_RUN_RESULT Result = HostFixtureFinish();
  EXPECT_EQ(Result.Error, "");
  EXPECT_EQ(Result.Output, "red\r\n");
  // Keys used up inside an entry end it at once, as in a whole run.
  Request.Keys = "yy";
  // A new start is possible because the finish above released the first run.
  ASSERT_NE(HostFixtureStart(Request).SystemTable, nullptr);
  // The loop in GreedyImage cannot return, so this status comes from the firmware cutting it off
  // at the third request.
  EXPECT_EQ(HostFixtureEnter(GreedyImage), EFI_NOT_READY);
  EXPECT_EQ(HostFixtureFinish().Error, "keys used up: the image asked for key 3, but 2 were scripted\n");
}

TEST(HostFixture, ABadKeyScriptStartsNothing) {
  HOST_RUN_REQUEST Request;
  Request.Keys = "{none}";
  HOST_FIXTURE Fixture = HostFixtureStart(Request);
  EXPECT_EQ(Fixture.SystemTable, nullptr);
  EXPECT_EQ(Fixture.Error.rfind("bad key \"{none}\"", 0), 0u) << Fixture.Error;
  // Although nothing was started, the finish still reports the reason for the failed start, with a
  // line end added, and not the message about a firmware that was not started.
  HOST_RUN_RESULT Result = HostFixtureFinish();
  EXPECT_EQ(Result.ExitCode, 125);
  EXPECT_EQ(Result.Error, Fixture.Error + "\n");
}

// Each OpenProtocol and CloseProtocol in order, with its answer.
TEST(HostFixture, ProtocolCallsAreLogged) {
  HOST_RUN_RESULT Result = RunWithFirmware(OpenAndCloseTwiceImage, "fail_open_protocol = 2\n", "");
  // Asserted because the loop below indexes four entries.
  ASSERT_EQ(Result.ProtocolCalls.size(), 4u);
  const EFI_STATUS Expected[] = {EFI_SUCCESS, EFI_SUCCESS, EFI_UNSUPPORTED, EFI_NOT_FOUND};
  for (size_t I = 0; I < 4; I++) {
    const HOST_PROTOCOL_CALL& Call = Result.ProtocolCalls[I];
    // Calls alternate open, close, open, close, so the odd entries are the closes.
    EXPECT_EQ(Call.Close, I % 2 == 1) << I;
    EXPECT_TRUE(EfiGuidEqual(&Call.Protocol, &gEfiShellParametersProtocolGuid)) << I;
    // The image passes itself as both handle and agent, hence the two are equal.
    EXPECT_EQ(Call.Handle, Call.Agent) << I;
    EXPECT_EQ(Call.Controller, nullptr) << I;
    // CloseProtocol has no attributes parameter, so the log holds 0 there.
    EXPECT_EQ(Call.Attributes, I % 2 == 1 ? 0u : EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) << I;
    EXPECT_EQ(Call.Status, Expected[I]) << I;
  }
}
