// A success or a commit after a failed or missing changing driver operation.
#include "tests/sweep/failed_change.h"

#include <algorithm>
#include <cstdio>

namespace {

// The operations a command cannot do without: every changing one but the
// marks of SetDiskSelection (a mark of an array member only names the disk,
// the volume goes onto the array given by index; CreateVolume, which builds
// from the marks, is judged instead) and CommitChanges (without it the
// change is the driver's to keep).
bool IsNeeded(UINT8 Slot) {
  SIM_CALL Probe{};
  Probe.Slot = Slot;
  Probe.Args[1] = 1;  // SetDiskSelection marking
  Probe.Args[2] = 1;  // CreateVolume with Commit 1
  return SimIsChangingCall(&Probe) && Slot != RAID_SLOT_OF(SetDiskSelection) &&
         Slot != RAID_SLOT_OF(CommitChanges);
}

// A changing call whose answer says it failed, in the width the operation
// answers in. The preparation of a write-back is no verdict (the tool does
// not look at it; the steps after it are judged), nor the marks, the commit
// and the end of a write-back, which answer nothing the tool looks at.
bool CallFailed(const SIM_CALL& Call) {
  if (!SimIsChangingCall(&Call)) {
    return false;
  }
  switch (Call.Slot) {
    case RAID_SLOT_OF(SyncCacheBlocks):
    case RAID_SLOT_OF(Concatenate):
    case RAID_SLOT_OF(Deconcatenate):
      return static_cast<UINT16>(Call.Result) != 0;
    case RAID_SLOT_OF(SetDiskSelection):
    case RAID_SLOT_OF(PrepareCacheSync):
    case RAID_SLOT_OF(FinishCacheSync):
    case RAID_SLOT_OF(CommitChanges):
      return false;
    default:
      return static_cast<UINT32>(Call.Result) != 0;
  }
}

// /SP in the tool's spellings ('/', '-' or '+', any letter case, alone or
// followed by ':', '+' or '-'), up to the first NUL of the argument.
bool HoldsSpare(const std::vector<std::string>& Args) {
  for (const std::string& Whole : Args) {
    std::string Arg = Whole.substr(0, Whole.find('\0'));
    if (Arg.size() < 3 || (Arg[0] != '/' && Arg[0] != '-' && Arg[0] != '+')) {
      continue;
    }
    bool Named = (Arg[1] == 's' || Arg[1] == 'S') && (Arg[2] == 'p' || Arg[2] == 'P');
    if (Named && (Arg.size() == 3 || Arg[3] == ':' || Arg[3] == '+' || Arg[3] == '-')) {
      return true;
    }
  }
  return false;
}

std::string Hex(UINT64 Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

}  // namespace

std::vector<UINT8> ChangingSlotsCalled(const HOST_RUN_RESULT& Unfaulted) {
  std::vector<UINT8> Slots;
  for (const SIM_CALL& Call : Unfaulted.Calls) {
    if (SimIsChangingCall(&Call) && IsNeeded(Call.Slot) &&
        std::find(Slots.begin(), Slots.end(), Call.Slot) == Slots.end()) {
      Slots.push_back(Call.Slot);
    }
  }
  return Slots;
}

std::string FailedChangeVerdict(const HOST_RUN_RESULT& Result, const std::vector<std::string>& Args,
                                UINT8 EmptySlot, const std::vector<UINT8>& NeededSlots) {
  std::string Failure;
  if (EmptySlot != 0 && std::find(NeededSlots.begin(), NeededSlots.end(), EmptySlot) != NeededSlots.end()) {
    Failure = std::string(SimSlotName(EmptySlot)) + " was missing";
  }
  for (size_t I = 0; I < Result.Calls.size() && Failure.empty(); I++) {
    const SIM_CALL& Call = Result.Calls[I];
    if (CallFailed(Call)) {
      Failure = std::string(SimSlotName(Call.Slot)) + " failed (driver call " + std::to_string(I + 1) +
                ", status " + Hex(Call.Result) + ")";
    }
  }
  if (Failure.empty()) {
    return std::string();
  }
  if (Result.Status == EFI_SUCCESS) {
    return "exit 0 after " + Failure;
  }
  if (Result.Commits > 0 && !HoldsSpare(Args)) {
    return "CommitChanges ran after " + Failure;
  }
  return std::string();
}
