// What the main routine needs of the interface array beyond the wrappers.
#pragma once

#include "protocol/raid_protocol.h"

// The instance's name, or the empty name when the driver publishes none.
const CHAR8* InstanceName(const RAID_CONFIG_PROTOCOL* Interface);

// Forgets the interface array, as in a freshly loaded image.
void ResetRaidInterfaces();
