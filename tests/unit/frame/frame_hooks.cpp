// The main routine for the frame's tests: the frame is linked without the
// tool, and the shell entry runs whatever routine it is handed.
#include "frame_hooks.h"

TEST_TOOL_MAIN gTestToolMain;

void ResetTestToolMain() {
  gTestToolMain = TEST_TOOL_MAIN{};
}

INT32 TestToolMain(UINT32 Argc, CHAR8** Argv) {
  gTestToolMain.Calls++;
  gTestToolMain.Argc = Argc;
  gTestToolMain.Args.clear();
  for (UINT32 I = 0; I < Argc; I++) {
    gTestToolMain.Args.push_back(Argv[I]);
  }
  if (gTestToolMain.Body != nullptr) {
    gTestToolMain.Body(Argc, Argv);
  }
  return gTestToolMain.Result;
}
