// The names a scenario gives the protocol's operation slots, one per slot in
// slot order: pin lines and [answers] lines name an operation so (in any
// letter case), and the call log and trace print them.
#pragma once

#include "platform/efi.h"

// The name of Slot; "Unknown" past the last slot.
const CHAR8* SimSlotName(UINT8 Slot);
