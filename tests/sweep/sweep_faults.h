// The faults a sweep injects into one run, each written as the scenario
// lines that make it, so that a failing run is reproduced with tolvek-host
// and nothing but the scenario.
#pragma once

#include <string>
#include <vector>

#include "sim/sim.h"

struct SWEEP_FAULT {
  std::string Name;  // "fail_allocation = 7", "pin DeleteVolume = status 5"
  std::vector<std::string> ScenarioLines;  // appended to the run's scenario
  UINT32 Allocation = 0;  // the allocation that fails, or 0
  UINT8 Service = SIM_FAULT_COUNT;  // the firmware service that fails (SIM_FAULT_...), or none
  UINT32 ServiceCall = 0;  // its first call that fails
};

// The n-th pool allocation fails.
SWEEP_FAULT AllocationFault(UINT32 Number);

// The n-th call of a firmware service fails, and with Onward every later one.
SWEEP_FAULT ServiceFault(UINT8 Service, UINT32 Number, bool Onward);

// The faults of one driver operation of an instance: left out, failing with
// several statuses (answered at once, or after the model ran), answering
// values at the ends of its range, bad texts.
std::vector<SWEEP_FAULT> OperationFaults(UINT8 Instance, UINT8 Slot);
