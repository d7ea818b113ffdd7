// The slots of RAID_CONFIG_PROTOCOL as one table: each slot's name, whether
// it is reserved and how many arguments it takes, and the one rule for
// when an instance offers a slot.
#pragma once

#include "raid_protocol.h"

// Slots 0 and 1 hold the version and size and the instance name; the
// operations begin at slot 2.
#define RAID_FIRST_OPERATION_SLOT 2

// The name of Slot, as scenarios, call logs and the probe name it;
// "Unknown" past the last slot.
const CHAR8* RaidSlotName(UINTN Slot);
// A reserved slot has no defined arguments: nothing calls it, and a
// scenario cannot pin it.
BOOLEAN RaidSlotIsReserved(UINTN Slot);
// How many arguments the operation in Slot takes; 0 past the last slot.
UINT8 RaidSlotArguments(UINTN Slot);

// A slot counts only when it lies within the interface size the instance
// declares: a shorter interface has no such member to read, and an instance
// whose version was never tested may be shorter than the tool's.
BOOLEAN RaidSlotWithin(const RAID_CONFIG_PROTOCOL* Interface, UINTN Slot);

// The instance offers the operation in Slot: an operation slot, within the
// size it declares, and not null.
BOOLEAN RaidSlotOffered(const RAID_CONFIG_PROTOCOL* Interface, UINTN Slot);

// The slot of member Member, read off a laid-out interface: the compiler
// folds it to a constant and never builds the object.
template <auto Member>
UINTN RaidSlotOfMember() {
  constexpr RAID_CONFIG_PROTOCOL Layout{};
  return static_cast<UINTN>(reinterpret_cast<const UINT8*>(&(Layout.*Member)) -
                            reinterpret_cast<const UINT8*>(&Layout)) /
         sizeof(VOID*);
}

// The operation in slot Member of Interface when the instance offers it,
// else null.
template <auto Member>
auto RaidOperation(const RAID_CONFIG_PROTOCOL* Interface) -> decltype(+(Interface->*Member)) {
  return RaidSlotOffered(Interface, RaidSlotOfMember<Member>()) ? Interface->*Member : nullptr;
}
