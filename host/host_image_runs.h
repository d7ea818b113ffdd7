// Runs of the project's own applications on the host firmware: the request
// as given, with the application's entry when the request names none.
#pragma once

#include "host/host_firmware.h"

// TolvekSata.efi (linked from tolvek_host_tool).
HOST_RUN_RESULT HostRunTool(HOST_RUN_REQUEST Request);
// RaidCapture.efi (linked from tolvek_host_capture).
HOST_RUN_RESULT HostRunCapture(HOST_RUN_REQUEST Request);
