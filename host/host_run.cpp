// One run of an image on a freshly started host firmware: set-up from the
// scenario and the request, the image's entry, its end (returned, Exit, or
// cut short when it asks for a key that was never scripted), the invariants
// of a run, and the release of everything the image left behind.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host_internal.h"

namespace {

constexpr const char16_t* kProgramName = u"TolvekSata.efi";
constexpr UINTN kMaxStateSize = 16u << 20;

std::jmp_buf gImageExit;
bool gImageRunning = false;
EFI_HANDLE gRunningImage = nullptr;
EFI_STATUS gEndStatus = EFI_SUCCESS;
bool gEndedByHarness = false;
std::string gEndError;

// Kept apart from HostRun so that no local with a destructor lives in the
// frame that setjmp returns to twice.
EFI_STATUS RunImage(HOST_IMAGE_ENTRY Entry, EFI_HANDLE Image, EFI_SYSTEM_TABLE* SystemTable) {
  gRunningImage = Image;
  gEndedByHarness = false;
  gEndError.clear();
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

HOST_PROBLEMS CheckInvariants(const HOST_RUN_RESULT& Result, const std::vector<std::u16string>& Argv,
                              const HOST_RUN_REQUEST& Request) {
  HOST_PROBLEMS Problems;
  HostPoolCheck(Problems);
  HostOpensCheck(Problems);
  HostFilesCheck(Problems);
  if (Request.QueryOnly) {
    HostCheckQueriesOnly(Result, Problems);
  }
  if (HostConsoleAttribute() != 0x07) {
    Problems.push_back("console left at attribute " + HostAttributeMarker(HostConsoleAttribute()) +
                       ", not {07}");
  }
  HostCheckDriverCalls(Result, Argv, EmptySlotsOfCalledInstances(Result), Request.JudgeFailedChanges, Problems);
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

}  // namespace

[[noreturn]] void HostEndImage(EFI_STATUS Status, const char* HarnessError) {
  if (!gImageRunning) {
    std::fprintf(stderr, "host firmware: an image ended while none was running\n");
    std::abort();
  }
  gEndStatus = Status;
  gEndedByHarness = HarnessError != nullptr;
  gEndError = HarnessError != nullptr ? HarnessError : "";
  std::longjmp(gImageExit, 1);
}

// The exit data is pool memory handed to the firmware with the exit.
EFI_STATUS EFIAPI HostExit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData) {
  if (!gImageRunning || ImageHandle != gRunningImage) {
    return EFI_INVALID_PARAMETER;
  }
  if (ExitData != nullptr) {
    (void)HostFreePool(ExitData);  // a bad pointer is recorded by the pool itself
  }
  HostEndImage(ExitStatus, nullptr);
}

HOST_RUN_RESULT HostRun(const HOST_RUN_REQUEST& Request) {
  HOST_RUN_RESULT Result;
  if (Request.Entry == nullptr) {
    return HarnessError(Result, "no image entry to run");
  }
  std::vector<HOST_KEY> Keys;
  std::string KeyError;
  if (!HostParseKeys(Request.Keys, Keys, KeyError)) {
    return HarnessError(Result, KeyError);
  }
  const CHAR8* Text = Request.ScenarioText.empty() ? gSimDefaultScenario : Request.ScenarioText.c_str();
  UINTN Length = Request.ScenarioText.empty() ? std::strlen(gSimDefaultScenario) : Request.ScenarioText.size();
  SIM_ERROR ScenarioError{};
  if (!SimLoadScenario(Text, Length, Request.ScenarioName.c_str(), &ScenarioError)) {
    return HarnessError(Result, std::string(ScenarioError.Text, strnlen(ScenarioError.Text, sizeof(ScenarioError.Text))));
  }
  const SIM_FIRMWARE Firmware = *SimFirmware();
  std::vector<std::u16string> Argv = BuildArgv(Request);

  HostPoolReset(Request.FailAllocation != 0 ? Request.FailAllocation : Firmware.FailAllocation);
  HostHandlesReset();
  HostFilesReset(Request.VolumeReadOnly, Request.VolumeFreeBytes, Request.VolumeRefusesRename,
                 Request.VolumeRenameRefusal);
  HostConsoleReset(Firmware.ConsoleColumns, Firmware.ConsoleRows, Request.Attrs);
  HostKeyboardReset(Keys);
  HostFaultsReset(Firmware);
  EFI_SYSTEM_TABLE* SystemTable = HostBuildSystemTable(Firmware.HasConsole != 0, Firmware.HasKeyboard != 0);
  EFI_HANDLE Image = HostInstallPlatform(Firmware, Argv, SystemTable);
  InstallShellFiles(Request, Firmware);
  Result.Status = RunImage(Request.Entry, Image, SystemTable);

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
  for (UINT8 Service = 0; Service < SIM_FAULT_COUNT; Service++) {
    Result.ServiceCalls[Service] = HostServiceCallCount(Service);
  }
  Result.KeysRead = HostKeysRead();
  Result.KeysLeft = HostKeysLeft();

  if (gEndedByHarness) {
    Result.ExitCode = HOST_EXIT_HARNESS_ERROR;
    Result.Error = gEndError + "\n";
  } else {
    HOST_PROBLEMS Problems = CheckInvariants(Result, Argv, Request);
    Result.ExitCode = Problems.empty() ? static_cast<int>(Result.Status & 0xFF) : HOST_EXIT_INVARIANT_BROKEN;
    Result.Error = Join(Problems);
  }
  HostPoolRelease();
  HostFilesRelease();
  HostHandlesReset();
  return Result;
}
