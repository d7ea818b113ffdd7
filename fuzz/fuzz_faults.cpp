// Fuzz target: a whole run of the tool under one failing pool allocation
// and one driver fault. The input is three bytes, then a whole run's input
// (whole_run_input.h): the allocation that fails (0: none), the driver
// operation of instance 0 that is faulted (slot; one that names no
// operation: none) and which of its faults (tests/sweep/sweep_faults.h). A
// find is a broken invariant of the host firmware, among them a run that
// ends in success or commits after a changing operation failed or was left
// out when the command needed it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "whole_run_input.h"
#include "tests/sweep/sweep_faults.h"

namespace {

constexpr size_t kHeaderSize = 3;

// The fault the header picks for an operation slot, if it names one.
bool PickDriverFault(UINT8 Slot, UINT8 Choice, SWEEP_FAULT& Fault) {
  if (Slot < RAID_FIRST_OPERATION_SLOT || RaidSlotIsReserved(Slot)) {
    return false;
  }
  std::vector<SWEEP_FAULT> Faults = OperationFaults(/*Instance*/ 0, Slot);
  Fault = Faults[Choice % Faults.size()];
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < kHeaderSize || Size > kHeaderSize + kMaxWholeRunInput) {
    return -1;
  }
  HOST_RUN_REQUEST Request = WholeRunRequest(std::string(reinterpret_cast<const char*>(Data) + kHeaderSize,
                                                         Size - kHeaderSize));
  Request.FailAllocation = Data[0];
  SWEEP_FAULT Fault;
  bool HasDriverFault = PickDriverFault(Data[1] % RAID_PROTOCOL_SLOTS, Data[2], Fault);
  if (HasDriverFault) {
    for (const std::string& Line : Fault.ScenarioLines) {
      Request.ScenarioText += "\n" + Line;
    }
    Request.ScenarioText += "\n";
  }
  HOST_RUN_RESULT Result = HostRunTool(Request);
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    std::fprintf(stderr, "invariant broken (fail_allocation = %u%s%s):\n%s", Data[0], HasDriverFault ? ", " : "",
                 HasDriverFault ? Fault.Name.c_str() : "", Result.Error.c_str());
    std::abort();
  }
  return 0;
}
