// The platform's identifier: the PCI device identifier of bus 0, device 31,
// function 0, read through the PCI root bridge.
#pragma once

#include "platform/efi.h"

// 0 when there is no root bridge or the read fails (no listed platform).
UINT16 GetPlatformId();
