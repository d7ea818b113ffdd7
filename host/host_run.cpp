// One run of an image on a freshly started host firmware: set-up from the
// scenario and the request, the image's entry, its end (returned, Exit, or
// cut short when it asks for a key that was never scripted), the invariants
// of a run, and the release of everything the image left behind.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../src/entry/shell_entry.h"
#include "host_internal.h"

extern "C" EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace {

constexpr const char16_t* kProgramName = u"TolvekSata.efi";
constexpr UINT8 kCommitSlot = RAID_SLOT_OF(CommitChanges);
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

// /SP in any of the tool's spellings: '/', '-' or '+', any letter case, the
// name alone or followed by ':', '+' or '-'. An argument ends at its first
// NUL, as the tool reads it.
bool HoldsSpareOption(const std::vector<std::u16string>& Argv) {
  for (size_t I = 1; I < Argv.size(); I++) {
    const std::u16string Arg = Argv[I].substr(0, Argv[I].find(u'\0'));
    if (Arg.size() < 3 || (Arg[0] != u'/' && Arg[0] != u'-' && Arg[0] != u'+')) {
      continue;
    }
    bool Named = (Arg[1] == u's' || Arg[1] == u'S') && (Arg[2] == u'p' || Arg[2] == u'P');
    if (Named && (Arg.size() == 3 || Arg[3] == u':' || Arg[3] == u'+' || Arg[3] == u'-')) {
      return true;
    }
  }
  return false;
}

std::string StatusText(EFI_STATUS Status) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Status));
  return Text;
}

// After the user answered no, nothing may change the controller; /SP's
// commit is the dispatcher's and is judged by the commit rule instead.
void CheckNothingChangedAfterNo(const HOST_RUN_RESULT& Result, bool SpareRun, HOST_PROBLEMS& Problems) {
  for (const HOST_KEY_READ& Read : Result.KeysRead) {
    if (!HostIsNoKey(Read.Key)) {
      continue;
    }
    for (size_t I = Read.CallIndex; I < Result.Calls.size(); I++) {
      const SIM_CALL& Call = Result.Calls[I];
      if (SimIsChangingCall(&Call) && !(SpareRun && Call.Slot == kCommitSlot)) {
        Problems.push_back(std::string(SimSlotName(Call.Slot)) + " (driver call " + std::to_string(I + 1) +
                           ") ran after the answer " + Read.Key);
      }
    }
    return;  // the first no decides
  }
}

void CheckCommits(const HOST_RUN_RESULT& Result, bool SpareRun, HOST_PROBLEMS& Problems) {
  unsigned Commits = 0;
  for (const SIM_CALL& Call : Result.Calls) {
    Commits += Call.Slot == kCommitSlot ? 1 : 0;
  }
  if (Commits > 1) {
    Problems.push_back("CommitChanges ran " + std::to_string(Commits) + " times");
  }
  if (Commits > 0 && Result.Status != EFI_SUCCESS && !SpareRun) {
    Problems.push_back("CommitChanges ran although the run failed (status " + StatusText(Result.Status) + ")");
  }
}

// The operations that change the controller, or prepare a change, in any
// form: a run that may only ask calls none of them, not even to clear a
// selection or to ask CreateVolume for the largest size.
bool IsQueryCall(UINT8 Slot) {
  static constexpr UINT8 kChanging[] = {
      RAID_SLOT_OF(CreateVolume),       RAID_SLOT_OF(SetDiskSelection), RAID_SLOT_OF(DeleteVolume),
      RAID_SLOT_OF(ResetDisk),          RAID_SLOT_OF(MarkSpare),        RAID_SLOT_OF(AccelerateVolume),
      RAID_SLOT_OF(CommitChanges),      RAID_SLOT_OF(EnableRecoveryDisk), RAID_SLOT_OF(RemoveAcceleration),
      RAID_SLOT_OF(PrepareCacheSync),   RAID_SLOT_OF(SyncCacheBlocks),  RAID_SLOT_OF(FinishCacheSync),
      RAID_SLOT_OF(Concatenate),        RAID_SLOT_OF(Deconcatenate)};
  for (UINT8 Each : kChanging) {
    if (Each == Slot) {
      return false;
    }
  }
  return true;
}

void CheckQueriesOnly(const HOST_RUN_RESULT& Result, HOST_PROBLEMS& Problems) {
  for (size_t I = 0; I < Result.Calls.size(); I++) {
    if (!IsQueryCall(Result.Calls[I].Slot)) {
      Problems.push_back(std::string(SimSlotName(Result.Calls[I].Slot)) + " (driver call " + std::to_string(I + 1) +
                         ") ran in a run that may only ask");
    }
  }
}

HOST_PROBLEMS CheckInvariants(const HOST_RUN_RESULT& Result, bool SpareRun, bool QueryOnly) {
  HOST_PROBLEMS Problems;
  HostPoolCheck(Problems);
  HostOpensCheck(Problems);
  HostFilesCheck(Problems);
  if (QueryOnly) {
    CheckQueriesOnly(Result, Problems);
  }
  if (HostConsoleAttribute() != 0x07) {
    Problems.push_back("console left at attribute " + HostAttributeMarker(HostConsoleAttribute()) +
                       ", not {07}");
  }
  CheckNothingChangedAfterNo(Result, SpareRun, Problems);
  CheckCommits(Result, SpareRun, Problems);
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
  HostFilesReset(Request.VolumeReadOnly, Request.VolumeFreeBytes);
  HostConsoleReset(Firmware.ConsoleColumns, Firmware.ConsoleRows, Request.Attrs);
  HostKeyboardReset(Keys);
  EFI_SYSTEM_TABLE* SystemTable = HostBuildSystemTable(Firmware.HasConsole != 0);
  EFI_HANDLE Image = HostInstallPlatform(Firmware, Argv, SystemTable);
  // Every image of this process shares the tool's globals; a loaded image
  // would find them at their initial values.
  ResetRunState();

  Result.Status = RunImage(Request.Entry != nullptr ? Request.Entry : EfiMain, Image, SystemTable);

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
  Result.KeysRead = HostKeysRead();
  Result.KeysLeft = HostKeysLeft();

  if (gEndedByHarness) {
    Result.ExitCode = HOST_EXIT_HARNESS_ERROR;
    Result.Error = gEndError + "\n";
  } else {
    HOST_PROBLEMS Problems = CheckInvariants(Result, HoldsSpareOption(Argv), Request.QueryOnly);
    Result.ExitCode = Problems.empty() ? static_cast<int>(Result.Status & 0xFF) : HOST_EXIT_INVARIANT_BROKEN;
    Result.Error = Join(Problems);
  }
  HostPoolRelease();
  HostFilesRelease();
  HostHandlesReset();
  return Result;
}
