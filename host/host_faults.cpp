// Failures of firmware services on request: the scenario names, for each
// service, the call that fails (and whether every later one fails too).
// Each service counts its calls from the start of a run.
#include "host_internal.h"

namespace {

SIM_SERVICE_FAULT gFaults[SIM_FAULT_COUNT];
UINT32 gCalls[SIM_FAULT_COUNT];

bool Fails(UINT8 Service, UINT32 Call) {
  const SIM_SERVICE_FAULT& Fault = gFaults[Service];
  return Fault.Call != 0 && (Call == Fault.Call || (Fault.Onward != 0 && Call > Fault.Call));
}

}  // namespace

void HostFaultsReset(const SIM_FIRMWARE& Firmware) {
  for (UINT8 Service = 0; Service < SIM_FAULT_COUNT; Service++) {
    gFaults[Service] = Firmware.Faults[Service];
    gCalls[Service] = 0;
  }
}

bool HostServiceFails(UINT8 Service) {
  gCalls[Service]++;
  return Fails(Service, gCalls[Service]);
}

bool HostServiceWillFail(UINT8 Service) { return Fails(Service, gCalls[Service] + 1); }

UINT32 HostServiceCallCount(UINT8 Service) { return gCalls[Service]; }
