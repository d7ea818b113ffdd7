// The rule the fault sweeps and the whole-run fuzz target hold every faulted
// run to: a run in which a changing driver operation failed, or was missing
// when the command needed it, commits nothing and does not end in success
// (/SP commits whatever its result, so only its success is judged).
#pragma once

#include <string>
#include <vector>

#include "host/host_firmware.h"

// The changing operations the unfaulted run of the same command line called;
// each of them left empty is one the command needs.
std::vector<UINT8> ChangingSlotsCalled(const HOST_RUN_RESULT& Unfaulted);

// Why the run broke the rule ("exit 0 after DeleteVolume failed (call 12,
// status 0x5)"), or empty. EmptySlot is the operation the run's driver left
// out (0: none); it counts as missing when NeededSlots holds it.
std::string FailedChangeVerdict(const HOST_RUN_RESULT& Result, const std::vector<std::string>& Args,
                                UINT8 EmptySlot, const std::vector<UINT8>& NeededSlots);
