// A host run of the tool: its entry handed to the host firmware.
#include "host_image_runs.h"
#include "tool/tool_entry.h"

HOST_RUN_RESULT HostRunTool(HOST_RUN_REQUEST Request) {
  if (Request.Entry == nullptr) {
    Request.Entry = TolvekSataEntry;
  }
  return HostRun(Request);
}
