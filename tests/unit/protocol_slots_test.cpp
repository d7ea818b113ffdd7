// The protocol's slot table against the protocol record itself: every slot
// named once, the reserved slots exactly the record's reserved members, each
// operation's argument count that of its function type; and the one rule
// for when an instance offers a slot.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/raid_slots.h"

namespace {

using P = RAID_CONFIG_PROTOCOL;

template <typename R, typename... A>
constexpr UINT8 ArgumentsOf(R(EFIAPI*)(A...)) {
  return sizeof...(A);
}

// Every operation member of the record, each checked against its row.
template <auto... Members>
std::set<UINTN> CheckOperations() {
  std::set<UINTN> Slots;
  (
      [&] {
        UINTN Slot = RaidSlotOfMember<Members>();
        Slots.insert(Slot);
        EXPECT_FALSE(RaidSlotIsReserved(Slot)) << RaidSlotName(Slot);
        EXPECT_EQ(RaidSlotArguments(Slot), ArgumentsOf(P{}.*Members)) << RaidSlotName(Slot);
      }(),
      ...);
  return Slots;
}

TEST(ProtocolSlots, TheTableMatchesTheRecord) {
  std::set<UINTN> Operations = CheckOperations<
      &P::GetArrayCount, &P::GetArrayInfo, &P::GetDiskInfo, &P::CreateVolume, &P::GetVolumeInfo,
      &P::SetDiskSelection, &P::DeleteVolume, &P::GetMinVolumeSize, &P::IsArrayUsable, &P::GetDiskMask,
      &P::GetDefaultRaidLevel, &P::ResetDisk, &P::GetStripSizeMask, &P::GetStatusText, &P::GetCodeText,
      &P::GetDiskCount, &P::GetVolumeCount, &P::GetPresentDiskCount, &P::StripBitToSize, &P::MarkSpare,
      &P::IsFeatureSupported, &P::GetVersionTable, &P::AccelerateVolume, &P::IsHiddenVolume, &P::IsCacheDisk,
      &P::CommitChanges, &P::EnableRecoveryDisk, &P::IsRecoveryActionValid, &P::RemoveAcceleration,
      &P::IsHibernated, &P::IsVolumeAccelerated, &P::PrepareCacheSync, &P::SyncCacheBlocks, &P::FinishCacheSync,
      &P::GetCacheSyncLength, &P::GetDefaultStripSize, &P::GetMinDiskCount, &P::CheckDiskCount,
      &P::StripSizeToBit, &P::GetDeviceIdMajor, &P::GetDeviceIdMinor, &P::MakeDeviceId, &P::GetDiskTypeText,
      &P::GetInterfaceText, &P::Concatenate, &P::Deconcatenate, &P::GetQuentaVolumeInfo>();
  const std::set<UINTN> Reserved = {RAID_SLOT_OF(Reserved25), RAID_SLOT_OF(Reserved26), RAID_SLOT_OF(Reserved27),
                                    RAID_SLOT_OF(Reserved30), RAID_SLOT_OF(Reserved31)};
  EXPECT_EQ(Operations.size(), 47u);
  std::set<std::string> Names;
  for (UINTN Slot = 0; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    bool IsOperation = Operations.count(Slot) == 1;
    EXPECT_EQ(RaidSlotIsReserved(Slot), Reserved.count(Slot) == 1) << Slot;
    EXPECT_EQ(IsOperation || Reserved.count(Slot) == 1, Slot >= RAID_FIRST_OPERATION_SLOT) << Slot;
    EXPECT_TRUE(Names.insert(RaidSlotName(Slot)).second) << "named twice: " << RaidSlotName(Slot);
  }
  EXPECT_STREQ(RaidSlotName(RAID_SLOT_OF(GetVersionTable)), "GetVersionTable");
  EXPECT_STREQ(RaidSlotName(RAID_SLOT_OF(IsRecoveryActionValid)), "IsRecoveryActionValid");
  EXPECT_STREQ(RaidSlotName(RAID_PROTOCOL_SLOTS), "Unknown");
  EXPECT_FALSE(RaidSlotIsReserved(RAID_PROTOCOL_SLOTS));
}

VOID EFIAPI AnyFinish(UINT8*) {}

struct OFFER_CASE {
  const char* Name;
  UINT32 InterfaceSize;
  UINTN Slot;
  bool Empty;     // the slot is null
  bool Offered;
};

const OFFER_CASE kOfferCases[] = {
    {"WholeInterface", 432, RAID_SLOT_OF(FinishCacheSync), false, true},
    {"EmptySlot", 432, RAID_SLOT_OF(FinishCacheSync), true, false},
    {"LastSlotWithinTheSize", 424, RAID_SLOT_OF(Deconcatenate), false, true},
    {"PastTheDeclaredSize", 424, RAID_SLOT_OF(GetQuentaVolumeInfo), false, false},
    {"SizeEndsInsideTheSlot", 431, RAID_SLOT_OF(GetQuentaVolumeInfo), false, false},
    {"NoSize", 0, RAID_FIRST_OPERATION_SLOT, false, false},
    {"VersionIsNoOperation", 432, 0, false, false},
    {"NameIsNoOperation", 432, 1, false, false},
    {"PastTheLastSlot", 432, RAID_PROTOCOL_SLOTS, false, false},
};

class SlotOfferTest : public testing::TestWithParam<OFFER_CASE> {};

TEST_P(SlotOfferTest, CountsOnlyWithinTheDeclaredSize) {
  const OFFER_CASE& Case = GetParam();
  // Every slot set, as a driver that offers them all; the case empties the
  // one it asks about.
  P Interface{};
  VOID** Slots = reinterpret_cast<VOID**>(&Interface);
  for (UINTN Slot = RAID_FIRST_OPERATION_SLOT; Slot < RAID_PROTOCOL_SLOTS; Slot++) {
    Slots[Slot] = reinterpret_cast<VOID*>(AnyFinish);
  }
  if (Case.Empty) {
    Slots[Case.Slot] = nullptr;
  }
  Interface.InterfaceSize = Case.InterfaceSize;
  Interface.Name = "SATA";
  EXPECT_EQ(RaidSlotOffered(&Interface, Case.Slot) != 0, Case.Offered);
  if (Case.Slot == RAID_SLOT_OF(FinishCacheSync)) {
    EXPECT_EQ(RaidOperation<&P::FinishCacheSync>(&Interface) != nullptr, Case.Offered);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotOfferTest, testing::ValuesIn(kOfferCases),
                         [](const testing::TestParamInfo<OFFER_CASE>& Info) { return Info.param.Name; });

TEST(SlotOffer, NoInstanceOffersNothing) {
  EXPECT_FALSE(RaidSlotOffered(nullptr, RAID_SLOT_OF(GetVersionTable)));
  EXPECT_FALSE(RaidSlotWithin(nullptr, 0));
}

}  // namespace
