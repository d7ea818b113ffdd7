// The main routine that the frame's tests hand to the shell entry: it
// records the call and answers as a test tells it.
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
};

extern TEST_TOOL_MAIN gTestToolMain;

// Back to a ToolMain that returns 0 and records its arguments.
void ResetTestToolMain();

INT32 TestToolMain(UINT32 Argc, CHAR8** Argv);
