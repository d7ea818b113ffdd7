// ToolMain and ResetRunState for the frame's tests: the frame is linked
// without the tool, so these stand in for the tool's own.
#include "frame_hooks.h"

#include "fake_firmware.h"
#include "src/console/console.h"
#include "src/entry/shell_entry.h"

TEST_TOOL_MAIN gTestToolMain;

void ResetTestToolMain() {
  gTestToolMain = TEST_TOOL_MAIN{};
}

INT32 ToolMain(UINT32 Argc, CHAR8** Argv) {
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

void ResetRunState() {
  gTestToolMain.ResetCalls++;
  gTestToolMain.AllocationsAtReset = gFake != nullptr ? gFake->Allocations : 0;
  ResetConsoleState();
}
