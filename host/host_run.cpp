// One run of an image on a freshly started host firmware, in three steps a
// test can also take one by one: the set-up from the scenario and the request;
// the image's entry (returned, Exit, or cut short when it asks for a key that
// was never scripted), or a test's own code in its place; the end, with the
// invariants of a run and the release of everything left behind.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host_internal.h"

namespace {

constexpr const char16_t* kProgramName = u"TolvekSata.efi";
constexpr UINTN kMaxStateSize = 16u << 20;

// The run from its start to its finish.
struct HOST_RUN_STATE {
  bool Started = false;
  std::string StartError;  // why the last start failed
  HOST_RUN_REQUEST Request;
  std::vector<std::u16string> Argv;
  EFI_HANDLE Image = nullptr;
  EFI_SYSTEM_TABLE* SystemTable = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;  // the image's, or success for a test's code
  std::string HarnessError;         // the first; empty: none
};

HOST_RUN_STATE gRun;
std::jmp_buf gImageExit;
bool gImageRunning = false;
EFI_STATUS gEndStatus = EFI_SUCCESS;

// Kept apart from the other steps so that no local with a destructor lives in
// the frame that setjmp returns to twice.
EFI_STATUS RunImage(HOST_IMAGE_ENTRY Entry, EFI_HANDLE Image, EFI_SYSTEM_TABLE* SystemTable) {
  if (setjmp(gImageExit) == 0) {
    gImageRunning = true;
    EFI_STATUS Status = Entry(Image, SystemTable);
    gImageRunning = false;
    return Status;
  }
  gImageRunning = false;
  return gEndStatus;
}

std::vector<std::u16string> BuildArgv(const HOST_RUN_REQUEST& Request) {
  std::vector<std::u16string> Argv{kProgramName};
  if (!Request.WideArgs.empty()) {
    Argv.insert(Argv.end(), Request.WideArgs.begin(), Request.WideArgs.end());
    return Argv;
  }
  for (const std::string& Arg : Request.Args) {
    std::u16string Wide;
    for (char Character : Arg) {
      Wide += static_cast<char16_t>(static_cast<unsigned char>(Character));
    }
    Argv.push_back(Wide);
  }
  return Argv;
}

// The operation slots, bit n for slot n, that the instances the run called
// do not offer, by the tool's own rule: the operations the driver did not
// offer the tool.
UINT64 EmptySlotsOfCalledInstances(const HOST_RUN_RESULT& Result) {
  UINT64 Empty = 0;
  for (UINT8 Index = 0; Index < SimInstanceCount(); Index++) {
    bool Called = false;
    for (const SIM_CALL& Call : Result.Calls) {
      Called = Called || Call.Instance == Index;
    }
    for (UINT8 Slot = RAID_FIRST_OPERATION_SLOT; Called && Slot < RAID_PROTOCOL_SLOTS; Slot++) {
      Empty |= !RaidSlotOffered(SimInstance(Index), Slot) ? UINT64{1} << Slot : 0;
    }
  }
  return Empty;
}

HOST_PROBLEMS CheckInvariants(const HOST_RUN_RESULT& Result) {
  HOST_PROBLEMS Problems;
  HostPoolCheck(Problems);
  HostOpensCheck(Problems);
  HostFilesCheck(Problems);
  HostKeyboardCheck(Problems);
  if (gRun.Request.QueryOnly) {
    HostCheckQueriesOnly(Result, Problems);
  }
  if (HostConsoleAttribute() != 0x07) {
    Problems.push_back("console left at attribute " + HostAttributeMarker(HostConsoleAttribute()) +
                       ", not {07}");
  }
  HostCheckDriverCalls(Result, gRun.Argv, EmptySlotsOfCalledInstances(Result), gRun.Request.JudgeFailedChanges,
                       Problems);
  return Problems;
}

std::string Join(const HOST_PROBLEMS& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) {
    Text += Line + "\n";
  }
  return Text;
}

HOST_RUN_RESULT HarnessError(HOST_RUN_RESULT Result, const std::string& Reason) {
  Result.ExitCode = HOST_EXIT_HARNESS_ERROR;
  Result.Error = Reason + "\n";
  return Result;
}

std::string CommittedState() {
  for (UINTN Size = 64u << 10; Size <= kMaxStateSize; Size *= 4) {
    std::string State(Size, '\0');
    UINTN Length = SimWriteState(State.data(), Size);
    if (Length != 0) {
      State.resize(Length);
      return State;
    }
  }
  return std::string();
}

// The second volume, and the shell's protocol with its current folder.
void InstallShellFiles(const HOST_RUN_REQUEST& Request, const SIM_FIRMWARE& Firmware) {
  if (!Request.SecondVolumeRoot.empty()) {
    HostInstallSecondVolume(Request.SecondVolumeRoot, Request.SecondVolumeReadOnly);
  }
  std::string Folder = Request.ShellCurrentFolder;
  if (Folder.empty() && Request.ShellHasCurrentFolder) {
    char Here[4096];
    Folder = "FS0:";
    for (const char* C = getcwd(Here, sizeof(Here)) != nullptr ? Here : "/"; *C != '\0'; C++) {
      Folder += *C == '/' ? '\\' : *C;
    }
  }
  HostShellReset(Request.ShellHasCurrentFolder ? Folder : "");
  if (Firmware.ShellParameters != 0) {
    HostInstall(HostCreateHandle("the shell"), &gEfiShellProtocolGuid, HostShellProtocol());
  }
}

// Gives back everything the run left behind; the firmware is stopped.
void Release() {
  HostPoolRelease();
  HostFilesRelease();
  HostHandlesReset();
  HostOpensReset();
  gRun.Started = false;
}

HOST_CONSOLE_RECORD ConsoleRecord(const HOST_RUN_REQUEST& Request) {
  if (Request.ConsoleCalls) {
    return HOST_CONSOLE_CALLS;
  }
  return Request.Attrs ? HOST_CONSOLE_MARKED : HOST_CONSOLE_TEXT;
}

// Ends the running image at once by longjmp, with Status. The caller's frame
// must hold nothing with a destructor.
[[noreturn]] void EndImage(EFI_STATUS Status) {
  if (!gImageRunning) {
    std::fprintf(stderr, "host firmware: an image ended while none was running\n");
    std::abort();
  }
  gEndStatus = Status;
  std::longjmp(gImageExit, 1);
}

}  // namespace

void HostHarnessError(EFI_STATUS Status, const char* Reason) {
  if (gRun.HarnessError.empty()) {
    gRun.HarnessError = Reason;
  }
  if (gImageRunning) {
    EndImage(Status);
  }
}

// The exit data is pool memory handed to the firmware with the exit.
EFI_STATUS EFIAPI HostExit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData) {
  if (!gImageRunning || ImageHandle != gRun.Image) {
    return EFI_INVALID_PARAMETER;
  }
  if (ExitData != nullptr) {
    (void)HostFreePool(ExitData);  // a bad pointer is recorded by the pool itself
  }
  EndImage(ExitStatus);
}

HOST_FIXTURE HostFixtureStart(const HOST_RUN_REQUEST& Request) {
  if (gRun.Started) {
    Release();
  }
  gRun = HOST_RUN_STATE{};
  HOST_FIXTURE Fixture;
  std::vector<HOST_KEY> Keys;
  if (!HostParseKeys(Request.Keys, Keys, Fixture.Error)) {
    gRun.StartError = Fixture.Error;
    return Fixture;
  }
  const CHAR8* Text = Request.ScenarioText.empty() ? gSimDefaultScenario : Request.ScenarioText.c_str();
  UINTN Length = Request.ScenarioText.empty() ? std::strlen(gSimDefaultScenario) : Request.ScenarioText.size();
  SIM_ERROR ScenarioError{};
  if (!SimLoadScenario(Text, Length, Request.ScenarioName.c_str(), &ScenarioError)) {
    Fixture.Error = std::string(ScenarioError.Text, strnlen(ScenarioError.Text, sizeof(ScenarioError.Text)));
    gRun.StartError = Fixture.Error;
    return Fixture;
  }
  const SIM_FIRMWARE Firmware = *SimFirmware();
  gRun.Request = Request;
  gRun.Argv = BuildArgv(Request);

  HostPoolReset(Request.FailAllocation != 0 ? Request.FailAllocation : Firmware.FailAllocation);
  HostHandlesReset();
  HostOpensReset();
  HostFilesReset(Request);
  HostConsoleReset(Firmware.ConsoleColumns, Firmware.ConsoleRows, Request.ConsoleMode, ConsoleRecord(Request));
  HostKeyboardReset(Keys);
  HostFaultsReset(Firmware);
  HostMachineReset(Request.Machine);
  gRun.SystemTable = HostBuildSystemTable(Firmware.HasConsole != 0, Firmware.HasKeyboard != 0);
  gRun.Image = HostInstallPlatform(Firmware, gRun.Argv, gRun.SystemTable);
  HostInstallTestInstances(Request.DriverInstances);
  InstallShellFiles(Request, Firmware);
  gRun.Started = true;
  Fixture.ImageHandle = gRun.Image;
  Fixture.SystemTable = gRun.SystemTable;
  return Fixture;
}

EFI_STATUS HostFixtureEnter(HOST_IMAGE_ENTRY Entry) {
  if (!gRun.Started || gImageRunning || Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  gRun.Status = RunImage(Entry, gRun.Image, gRun.SystemTable);
  return gRun.Status;
}

std::string HostFixtureTakeOutput() {
  return gRun.Started ? HostConsoleTake() : std::string();
}

HOST_RUN_RESULT HostFixtureFinish() {
  HOST_RUN_RESULT Result;
  if (!gRun.Started) {
    return HarnessError(Result, gRun.StartError.empty() ? "the host firmware was not started" : gRun.StartError);
  }
  Result.Status = gRun.Status;
  Result.Output = HostConsoleFinish();
  for (UINT32 I = 0; I < SimCallCount(); I++) {
    const SIM_CALL* Call = SimCallAt(I);
    if (Call != nullptr) {
      Result.Calls.push_back(*Call);
    }
  }
  Result.Commits = SimCommitCount();
  if (Result.Commits > 0) {
    Result.CommittedState = CommittedState();
  }
  Result.Allocations = HostPoolAllocationCount();
  Result.Blocks = HostPoolBlocks();
  Result.ProtocolCalls = HostProtocolCalls();
  for (UINT8 Service = 0; Service < SIM_FAULT_COUNT; Service++) {
    Result.ServiceCalls[Service] = HostServiceCallCount(Service);
  }
  Result.KeysRead = HostKeysRead();
  Result.KeysLeft = HostKeysLeft();

  if (!gRun.HarnessError.empty()) {
    Result.ExitCode = HOST_EXIT_HARNESS_ERROR;
    Result.Error = gRun.HarnessError + "\n";
  } else {
    HOST_PROBLEMS Problems = CheckInvariants(Result);
    Result.ExitCode = Problems.empty() ? static_cast<int>(Result.Status & 0xFF) : HOST_EXIT_INVARIANT_BROKEN;
    Result.Error = Join(Problems);
  }
  Release();
  return Result;
}

HOST_RUN_RESULT HostRun(const HOST_RUN_REQUEST& Request) {
  if (Request.Entry == nullptr) {
    return HarnessError(HOST_RUN_RESULT{}, "no image entry to run");
  }
  if (HostFixtureStart(Request).SystemTable != nullptr) {
    (void)HostFixtureEnter(Request.Entry);
  }
  return HostFixtureFinish();
}
