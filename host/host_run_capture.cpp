// A host run of the capture application: its entry handed to the host
// firmware.
#include "capture/capture_entry.h"
#include "host_image_runs.h"

HOST_RUN_RESULT HostRunCapture(HOST_RUN_REQUEST Request) {
  if (Request.Entry == nullptr) {
    Request.Entry = RaidCaptureEntry;
  }
  return HostRun(Request);
}
