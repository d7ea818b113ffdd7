// Finding the volume under cache acceleration, shared by the removal and the
// synchronisation of the cache.
#pragma once

#include "commands/run_context.h"

// Fills Info with the first volume, in index order, that the driver reports
// as accelerated and returns 1; prints "ERROR: No volumes in HCX found" and
// returns 0 when there is none.
UINT8 FindAcceleratedVolume(const RUN_CONTEXT* Run, RAID_VOLUME_INFO* Info);

// Prints "ERROR: HCX is not supported" and returns 0 when the driver lacks
// cache acceleration; 1 when it has it.
UINT8 RequireCacheAcceleration(const RUN_CONTEXT* Run);

#define FEATURE_HCX 7u
