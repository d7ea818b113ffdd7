// Finding the volume under cache acceleration, shared by the removal and the
// synchronisation of the cache.
#pragma once

#include "commands/run_context.h"

// Fills Info with the first volume, in index order, that the driver reports
// as accelerated and returns RUN_DONE; prints "ERROR: No volumes in HCX
// found" and returns RUN_REFUSED when there is none.
RUN_RESULT FindAcceleratedVolume(const RUN_CONTEXT* Run, RAID_VOLUME_INFO* Info);

// RUN_DONE when the driver offers cache acceleration; otherwise prints
// "ERROR: HCX is not supported" and returns RUN_REFUSED.
RUN_RESULT RequireCacheAcceleration(const RUN_CONTEXT* Run);

#define FEATURE_HCX 7u
