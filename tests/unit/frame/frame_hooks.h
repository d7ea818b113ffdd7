// The main routine and run-state reset that the frame calls, as the tests
// provide them: they record the call and answer as a test tells them.
#pragma once

#include <string>
#include <vector>

#include "platform/efi.h"

struct TEST_TOOL_MAIN {
  INT32 Result;                       // what ToolMain returns
  void (*Body)(UINT32, CHAR8**);      // run inside ToolMain when set
  unsigned Calls;
  UINT32 Argc;
  std::vector<std::string> Args;      // the strings as ToolMain received them
  unsigned ResetCalls;                // ResetRunState calls
  unsigned AllocationsAtReset;        // pool attempts made before the reset
};

extern TEST_TOOL_MAIN gTestToolMain;

// Back to a ToolMain that returns 0 and records its arguments.
void ResetTestToolMain();
