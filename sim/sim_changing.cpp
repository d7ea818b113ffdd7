// The operations that change the controller, and how a call of each shows
// that it failed. The host firmware judges every run by this one table: no
// changing call after the user answered no, and no commit or success after
// a changing call that failed.
#include "sim_ops.h"

// Which calls of an operation change something.
#define SIM_CHANGES_ALWAYS 0
#define SIM_CHANGES_WHEN_ARG_IS_1 1  // only when argument ChangeArg is 1

// How the answer of a call reads as a failure.
#define SIM_VERDICT_NONE 0      // the answer is no verdict on the change
#define SIM_VERDICT_STATUS32 1  // a 32-bit status, 0 for success
#define SIM_VERDICT_STATUS16 2  // a 16-bit status, 0 for success

struct SIM_CHANGING_OP {
  UINT8 Slot;
  UINT8 Changes;
  UINT8 ChangeArg;
  UINT8 Verdict;
};

static constexpr SIM_CHANGING_OP kSimChangingOps[] = {
    // Commit 1 creates; the query call (Commit 0) changes nothing.
    {RAID_SLOT_OF(CreateVolume), SIM_CHANGES_WHEN_ARG_IS_1, 2, SIM_VERDICT_STATUS32},
    // Marking (Selected 1) changes the selection, clearing does not. The
    // tool tests the marks of free disks itself; an array member's mark only
    // names the disk, so no mark is a verdict on the run.
    {RAID_SLOT_OF(SetDiskSelection), SIM_CHANGES_WHEN_ARG_IS_1, 1, SIM_VERDICT_NONE},
    {RAID_SLOT_OF(DeleteVolume), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    {RAID_SLOT_OF(ResetDisk), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    {RAID_SLOT_OF(MarkSpare), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    {RAID_SLOT_OF(AccelerateVolume), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    {RAID_SLOT_OF(RemoveAcceleration), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    // The tool does not look at the preparation's status; the steps after
    // it give the verdict on the write-back.
    {RAID_SLOT_OF(PrepareCacheSync), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_NONE},
    {RAID_SLOT_OF(SyncCacheBlocks), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS16},
    {RAID_SLOT_OF(FinishCacheSync), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_NONE},  // answers nothing
    {RAID_SLOT_OF(Concatenate), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS16},
    {RAID_SLOT_OF(Deconcatenate), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS16},
    {RAID_SLOT_OF(EnableRecoveryDisk), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_STATUS32},
    // Its answer is ignored: the driver keeps the change whatever it says.
    {RAID_SLOT_OF(CommitChanges), SIM_CHANGES_ALWAYS, 0, SIM_VERDICT_NONE},
};

static const SIM_CHANGING_OP* SimChangingOp(const SIM_CALL* Call) {
  for (const SIM_CHANGING_OP& Op : kSimChangingOps) {
    if (Op.Slot != Call->Slot) {
      continue;
    }
    if (Op.Changes == SIM_CHANGES_WHEN_ARG_IS_1 && Call->Args[Op.ChangeArg] != 1) {
      return nullptr;
    }
    return &Op;
  }
  return nullptr;
}

BOOLEAN SimIsChangingSlot(UINT8 Slot) {
  for (const SIM_CHANGING_OP& Op : kSimChangingOps) {
    if (Op.Slot == Slot) {
      return 1;
    }
  }
  return 0;
}

BOOLEAN SimIsChangingCall(const SIM_CALL* Call) { return SimChangingOp(Call) != nullptr; }

BOOLEAN SimChangingCallFailed(const SIM_CALL* Call) {
  const SIM_CHANGING_OP* Op = SimChangingOp(Call);
  if (Op == nullptr) {
    return 0;
  }
  switch (Op->Verdict) {
    case SIM_VERDICT_STATUS32:
      return static_cast<UINT32>(Call->Result) != 0;
    case SIM_VERDICT_STATUS16:
      return static_cast<UINT16>(Call->Result) != 0;
    default:
      return 0;
  }
}
