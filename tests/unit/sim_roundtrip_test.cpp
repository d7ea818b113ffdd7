// Whatever the operations leave behind, the committed state reads back as
// the same world: a fixed-seed walk of changes over the shipped scenarios.
#include <random>

#include "sim_test_support.h"

namespace {

// Deconcatenate is given a real callback that does nothing, since the walk has no use for the
// reports.
VOID EFIAPI SimTestIgnoreProgress(VOID* Context, UINT32 Percent) {}

// One change picked by Pick, with arguments from Next.
VOID SimTestChange(RAID_CONFIG_PROTOCOL* P, UINT32 Pick, std::mt19937& Next) {
  static const UINT32 kLevels[] = {RAID_LEVEL_0, RAID_LEVEL_1, RAID_LEVEL_5, RAID_LEVEL_10, RAID_LEVEL_QMV, RAID_LEVEL_SDR0};
  static const char* const kNames[] = {"Data", "Cache", "Fast", "Recovery", "System"};
  // Slot runs from 0 to 6, one past the six disks marked below, so an index without a disk is
  // tried too.
  UINT8 Slot = static_cast<UINT8>(Next() % 7);
  RAID_VOLUME_INFO Volume = {};
  UINT8 Flag = 0;
  switch (Pick % 9) {
    case 0: {
      // Marks that the model refuses are part of the walk too.
      static const UINT32 kDiskSets[] = {0x0C, 0x01, 0x30, 0x03, 0x1C, 0x02};
      VOLUME_CREATE_PARAMS Params = {kNames[Next() % 5], CREATE_SIZE_MAX, 0, {}, kLevels[Next() % 6], 0, {}};
      UINT32 Disks = kDiskSets[Next() % 6];
      UINT8 Role = Params.RaidLevel == RAID_LEVEL_QMV ? 1 : 0;
      for (UINT8 S = 0; S < 6; S++) {
        (void)P->SetDiskSelection(S, static_cast<UINT8>((Disks >> S) & 1), Role);
        // For a recovery volume the first marked disk gets role 1 and the next ones role 2. With
        // 0x0C, disk 2 is given 1 and disk 3 is given 2. Other levels stay at 0.
        Role = Role == 1 && ((Disks >> S) & 1) ? 2 : Role;
      }
      UINT8 Array = Next() % 3 == 0 ? 0 : 0xFF;
      // The first call just asks. The volume is made when the answer is 0.
      if (P->CreateVolume(&Params, Array, 0, 1) == 0) {
        // The asking call writes a size into Params, so it is set anew. 50 GB rather than the
        // maximum can leave room for a later volume in the same array.
        Params.SizeMB = Next() % 2 ? CREATE_SIZE_MAX : 50 * 1024;
        (void)P->CreateVolume(&Params, Array, 1, 1);
      }
      break;
    }
    case 1:
      (void)P->DeleteVolume(Slot % 3);
      break;
    case 2:
      (void)P->ResetDisk(Slot);
      break;
    case 3:
      (void)P->MarkSpare(Slot);
      break;
    case 4:
      (void)P->AccelerateVolume(kNames[Next() % 5], kNames[Next() % 5], Next() % 2 ? 3 : 5);
      break;
    case 5:
      // The acceleration reference comes from the volume's record, so an index without a volume
      // skips the step.
      if (P->GetVolumeInfo(Slot % 3, &Volume) == 0) {
        (void)P->RemoveAcceleration(&Volume.AccelRef, &Flag);
      }
      break;
    case 6:
      (void)P->Concatenate(Next() % 2 ? "0.0" : "0.1", Next() % 2 ? "0.4" : "0.5", 0, 0);
      break;
    case 7: {
      DECONCAT_PROGRESS Progress = {SimTestIgnoreProgress, nullptr};
      (void)P->Deconcatenate(Next() % 2, &Progress);
      break;
    }
    default:
      (void)P->EnableRecoveryDisk(Slot % 3, Next() % 2 ? 2 : 3);
      break;
  }
}

TEST(SimRoundTrip, StateAfterAnyChangesReadsBack) {
  // The generator is created once and passed by reference, so the walks continue one sequence
  // instead of repeating the same steps.
  std::mt19937 Next(20261222);
  int Changed = 0;
  for (const char* Name : {"default.scn", "raid1-two-volumes.scn", "accelerated.scn", "recovery.scn", "quenta.scn"}) {
    for (int Walk = 0; Walk < 40; Walk++) {
      RAID_CONFIG_PROTOCOL* P = SimTestLoad(Name);
      ASSERT_NE(P, nullptr);
      std::string Loaded = SimTestState();
      std::string Steps;
      for (int Step = 0; Step < 12; Step++) {
        UINT32 Pick = Next();
        // The kinds of change are collected so that a failing walk can be told from its message.
        Steps += std::to_string(Pick % 9) + " ";
        SimTestChange(P, Pick, Next);
      }
      // One commit follows the twelve steps, so the text has to hold their combined effect.
      P->CommitChanges(P);
      std::string State = SimTestState();
      ASSERT_FALSE(State.empty());
      ASSERT_EQ(SimTestLoadError(State, "state"), "") << Name << " after " << Steps << "\n" << State;
      ASSERT_EQ(SimTestState(), State) << Name << " after " << Steps;
      // Adds 1 for a walk whose committed state differs from the loaded one.
      Changed += State != Loaded;
    }
  }
  // The walks do change the world, most of them.
  EXPECT_GT(Changed, 150);
}

}  // namespace
