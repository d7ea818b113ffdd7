// The two halves of /C: the command's arguments and level checks, and the
// creation of the volume on the selected disks.
#pragma once

#include "commands/run_context.h"
#include "frame/platform_id.h"

// PCI device identifiers (bus 0, device 31, function 0, register 2) of the
// platforms on which RAID volumes are not offered: two consecutive ids. An
// invalid level on one of them is reported as the platform's refusal.
inline constexpr UINT16 kNoRaidPlatformIds[2] = {0x5AE0, 0x5AE1};

// The level bit of an /L number (0, 1, 5, 10), 0 for any other number.
UINT32 RaidLevelFromNumber(UINT8 Number);

// Checks the selection marked in the run's disk selection, shows the summary,
// asks, and creates the volume. Name is trimmed in place. 0 when created.
UINT16 CreateVolumeFromSelection(RUN_CONTEXT* Run, CHAR8* Name, UINT16 StripSize, UINT32 Size, UINT32 RaidLevel,
                                 UINT8 DeletePartitionTable);
