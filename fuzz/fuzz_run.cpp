// Fuzz target: a whole run of the tool on the host firmware. The input is a
// command line, the keys and scenario lines (whole_run_input.h). A harness
// error (bad scenario, keys used up) is an answer; a broken invariant is a
// find.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "whole_run_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > kMaxWholeRunInput) {
    return -1;
  }
  HOST_RUN_RESULT Result = HostRunTool(WholeRunRequest(std::string(reinterpret_cast<const char*>(Data), Size)));
  if (Result.ExitCode == HOST_EXIT_INVARIANT_BROKEN) {
    std::fprintf(stderr, "invariant broken:\n%s", Result.Error.c_str());
    std::abort();
  }
  return 0;
}
