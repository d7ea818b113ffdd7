// The invariants of the driver calls of a finished run: nothing changed
// after the user answered no, at most one commit and none after a failed
// run, and no commit or success after a changing operation that failed or
// that the command needed and the driver does not offer. /SP is the one
// command the dispatcher commits after whatever it returned.
#include "host_internal.h"

#include <cstdio>

// The commands in the order the dispatcher looks for them, each with the
// commit the dispatcher makes after it and the changing operations it cannot
// succeed without (and the length that decides which blocks a cache
// write-back covers). The reports, the help screen and /SP need none: the
// first never change anything, and /SP is judged by its exit status alone.
// CommitChanges is needed by none: without it the command's change is the
// driver's to keep, and its answer is no verdict. The help screen, which
// runs when no command is named, has no row.
const HOST_COMMAND_ROW kHostCommandRows[] = {
    {u"I", HOST_COMMIT_NEVER, {}},
    {u"ST", HOST_COMMIT_NEVER, {}},
    {u"C", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(CreateVolume)}},
    {u"D", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(DeleteVolume)}},
    {u"X", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(ResetDisk)}},
    {u"SP", HOST_COMMIT_ALWAYS, {}},
    {u"V", HOST_COMMIT_NEVER, {}},
    {u"EM", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(EnableRecoveryDisk)}},
    {u"ER", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(EnableRecoveryDisk)}},
    {u"CONCAT", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(Concatenate)}},
    {u"DECONCAT", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(Deconcatenate)}},
    {u"ACCEL", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(AccelerateVolume)}},
    {u"RA", HOST_COMMIT_AFTER_SUCCESS, {RAID_SLOT_OF(RemoveAcceleration)}},
    {u"SD",
     HOST_COMMIT_AFTER_SUCCESS,
     {RAID_SLOT_OF(PrepareCacheSync), RAID_SLOT_OF(SyncCacheBlocks), RAID_SLOT_OF(FinishCacheSync),
      RAID_SLOT_OF(GetCacheSyncLength)}},
};
const size_t kHostCommandRowCount = sizeof(kHostCommandRows) / sizeof(kHostCommandRows[0]);

namespace {

char16_t Upper(char16_t Character) {
  return Character >= u'a' && Character <= u'z' ? static_cast<char16_t>(Character - u'a' + u'A') : Character;
}

}  // namespace

// After the leading '/', '-' or '+' up to the first '+', '-' or ':', in upper
// case; empty for an argument that is no option. An argument ends at its
// first NUL.
std::u16string HostOptionName(const std::u16string& Argument) {
  const std::u16string Arg = Argument.substr(0, Argument.find(u'\0'));
  if (Arg.empty() || (Arg[0] != u'/' && Arg[0] != u'-' && Arg[0] != u'+')) {
    return std::u16string();
  }
  std::u16string Name;
  for (size_t I = 1; I < Arg.size() && Arg[I] != u'+' && Arg[I] != u'-' && Arg[I] != u':'; I++) {
    Name += Upper(Arg[I]);
  }
  return Name;
}

namespace {

constexpr UINT8 kCommitSlot = RAID_SLOT_OF(CommitChanges);

bool NamesOption(const std::vector<std::u16string>& Argv, const char16_t* Option) {
  for (size_t I = 1; I < Argv.size(); I++) {
    if (HostOptionName(Argv[I]) == Option) {
      return true;
    }
  }
  return false;
}

// The row the dispatcher runs for this command line, or null for the help
// screen. A command line it refuses fails the run, so only lines that the
// tool takes need to be read as it reads them.
const HOST_COMMAND_ROW* CommandOf(const std::vector<std::u16string>& Argv) {
  for (const HOST_COMMAND_ROW& Row : kHostCommandRows) {
    if (NamesOption(Argv, Row.Option)) {
      return &Row;
    }
  }
  return nullptr;
}

std::string Narrow(const char16_t* Text) {
  std::string Out;
  for (; *Text != 0; Text++) {
    Out += static_cast<char>(*Text);
  }
  return Out;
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
        Problems.push_back(std::string(RaidSlotName(Call.Slot)) + " (driver call " + std::to_string(I + 1) +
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

// What a run may not do after the failure: commit (except /SP) and end in
// success. Named once per failure.
void CheckEndAfterFailure(const HOST_RUN_RESULT& Result, bool SpareRun, const std::string& Failure,
                          HOST_PROBLEMS& Problems) {
  bool Committed = false;
  for (const SIM_CALL& Call : Result.Calls) {
    Committed = Committed || Call.Slot == kCommitSlot;
  }
  if (Committed && !SpareRun) {
    Problems.push_back("CommitChanges ran although " + Failure);
  }
  if (Result.Status == EFI_SUCCESS) {
    Problems.push_back("the run ended in success although " + Failure);
  }
}

void CheckFailedChanges(const HOST_RUN_RESULT& Result, bool SpareRun, HOST_PROBLEMS& Problems) {
  for (size_t I = 0; I < Result.Calls.size(); I++) {
    const SIM_CALL& Call = Result.Calls[I];
    if (SimChangingCallFailed(&Call)) {
      CheckEndAfterFailure(Result, SpareRun,
                           std::string(RaidSlotName(Call.Slot)) + " (driver call " + std::to_string(I + 1) +
                               ") failed with " + StatusText(Call.Result),
                           Problems);
      return;  // the first failure decides
    }
  }
}

void CheckMissingOperations(const HOST_RUN_RESULT& Result, const std::vector<std::u16string>& Argv,
                            UINT64 EmptySlots, HOST_PROBLEMS& Problems) {
  const HOST_COMMAND_ROW* Command = CommandOf(Argv);
  if (Command == nullptr) {
    return;
  }
  for (UINT8 Slot : Command->Slots) {
    if (Slot != 0 && (EmptySlots >> Slot & 1) != 0) {
      CheckEndAfterFailure(Result, /*SpareRun*/ false,
                           "/" + Narrow(Command->Option) + " needs " + RaidSlotName(Slot) +
                               ", which the driver does not offer",
                           Problems);
      return;
    }
  }
}

}  // namespace

// A run that may only ask calls no changing operation, not even in the form
// that changes nothing (clearing a selection, asking CreateVolume for the
// largest size).
void HostCheckQueriesOnly(const HOST_RUN_RESULT& Result, HOST_PROBLEMS& Problems) {
  UINT32 Logged = 0;
  for (size_t I = 0; I < Result.Calls.size(); I++) {
    if (SimIsChangingSlot(Result.Calls[I].Slot)) {
      Logged++;
      Problems.push_back(std::string(RaidSlotName(Result.Calls[I].Slot)) + " (driver call " + std::to_string(I + 1) +
                         ") ran in a run that may only ask");
    }
  }
  // The log keeps the first calls only; the count holds them all.
  if (SimChangingSlotCallCount() > Logged) {
    Problems.push_back(std::to_string(SimChangingSlotCallCount() - Logged) +
                       " changing operation call(s) past the end of the call log ran in a run that may only ask");
  }
}

bool HostHoldsSpareOption(const std::vector<std::u16string>& Argv) {
  for (const HOST_COMMAND_ROW& Row : kHostCommandRows) {
    if (Row.Commit == HOST_COMMIT_ALWAYS && NamesOption(Argv, Row.Option)) {
      return true;
    }
  }
  return false;
}

void HostCheckDriverCalls(const HOST_RUN_RESULT& Result, const std::vector<std::u16string>& Argv,
                          UINT64 EmptySlots, bool JudgeFailedChanges, HOST_PROBLEMS& Problems) {
  bool SpareRun = HostHoldsSpareOption(Argv);
  CheckNothingChangedAfterNo(Result, SpareRun, Problems);
  CheckCommits(Result, SpareRun, Problems);
  if (JudgeFailedChanges) {
    CheckFailedChanges(Result, SpareRun, Problems);
    CheckMissingOperations(Result, Argv, EmptySlots, Problems);
  }
}
