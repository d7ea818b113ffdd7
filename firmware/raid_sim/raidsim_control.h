// The private protocol that RaidSim.efi installs on its own image handle:
// it marks a loaded driver (a second load is refused) and lets SimCtl.efi
// make the driver read its scenario file again between two runs, and give
// the tool the scenario's platform.
#pragma once

#include "platform/efi.h"

// Where the driver keeps its scenario, on the volume it was loaded from:
// read at load and at every reload, rewritten after every commit.
#define RAIDSIM_SCENARIO_PATH "\\raidsim\\scenario.scn"

inline constexpr EFI_GUID gRaidSimControlProtocolGuid = {
    0x0DE3A4C1, 0xF14B, 0x4796, {0xB1, 0x76, 0x62, 0xDF, 0xA3, 0x4E, 0xE4, 0x69}};

#define RAIDSIM_CONTROL_REVISION 2u

struct RAIDSIM_CONTROL_PROTOCOL {
  UINT32 Revision;
  UINT32 Reserved;
  // Withdraws every controller instance, reads the scenario file again (the
  // built-in default when it is absent) and publishes the new instances. On
  // a scenario error the driver prints the reason and publishes nothing.
  EFI_STATUS(EFIAPI* Reload)(VOID);
  // Revision 2: from now on the tool reads the scenario's platform ([firmware]
  // pci_device_id) in place of the firmware's (raidsim_platform.cpp).
  EFI_STATUS(EFIAPI* OfferPlatform)(VOID);
};
static_assert(sizeof(RAIDSIM_CONTROL_PROTOCOL) == 24);
static_assert(offsetof(RAIDSIM_CONTROL_PROTOCOL, Reload) == 8);
static_assert(offsetof(RAIDSIM_CONTROL_PROTOCOL, OfferPlatform) == 16);
